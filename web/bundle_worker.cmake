# Writes OUTPUT: a script defining the function zabsWorkerMain, whose body
# is the module's script (MODULE) followed by the worker's code (WORKER).
file(READ ${MODULE} module)
file(READ ${WORKER} worker)
file(WRITE ${OUTPUT} "// Generated from zabs-module.js and zabs-worker.js: the page starts a worker from this function's source.\nfunction zabsWorkerMain() {\n${module}\n${worker}\n}\n")

# Writes OUTPUT: a script defining the function zabsWorkerMain, whose body
# is the worker's code (WORKER, an ES module that imports the module
# 'zabs-module') bundled with the module's script (MODULE) by esbuild
# (ESBUILD) into BUNDLE, a classic script. The module's script reads
# import.meta.url only to find a binary beside it, and its binary is
# embedded: the empty import.meta of a classic script is what it gets.
execute_process(
  COMMAND ${ESBUILD} ${WORKER} --bundle --format=iife --target=es2020 --alias:zabs-module=${MODULE}
          --log-override:empty-import-meta=silent --log-level=warning --outfile=${BUNDLE}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "esbuild could not bundle ${WORKER}")
endif()
file(READ ${BUNDLE} bundle)
file(WRITE ${OUTPUT} "// Generated from zabs-worker.js and the package's zabs-module.mjs: the page starts a worker from this function's source.\nfunction zabsWorkerMain() {\n${bundle}\n}\n")

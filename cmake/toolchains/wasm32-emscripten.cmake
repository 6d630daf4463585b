# WebAssembly with Emscripten (Debian's emscripten package), for the page in
# web/: the program's layers compiled for the browser, which has no files
# and, without cross-origin isolation, no threads. EMSCRIPTEN_ROOT names
# another installation of Emscripten.
if(NOT DEFINED EMSCRIPTEN_ROOT)
  set(EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
endif()
if(NOT EMSCRIPTEN_ROOT)
  set(EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
include(${EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
# The page needs only the layers and its module; the program's tests and
# the ELF hardening flags do not apply to WebAssembly.
set(ZABS_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZABS_HARDEN OFF CACHE BOOL "" FORCE)
# The library's guard catches what the standard library may throw
# (std::bad_alloc): WebAssembly's own exception handling costs nothing
# until one is thrown
# (Emscripten's default, exceptions through JavaScript, makes every call in
# a try block a call out of the module).
# WebAssembly's 128-bit SIMD (every Chromium since 91, Firefox since 89)
# finds the line feeds 64 bytes at a time, as SSE2 does on x86-64; its
# floating-point operations round as the scalar ones do. Conversions of
# floating-point values to integers that do not trap (Chromium 75, Firefox
# 64, Node 12.5) need no range tests around them. The optimisation across
# files (-flto; the project's CMake leaves it to this file) inlines the
# layers into one another: the conversion takes about 10 % less time with
# it.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions -msimd128 -mnontrapping-fptoint -flto")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions -msimd128 -mnontrapping-fptoint -flto")
# fast_float is header-only: the build machine's headers serve (Emscripten's
# search paths do not reach them).
if(EXISTS /usr/include/fast_float/fast_float.h)
  set(ZABS_FAST_FLOAT_INCLUDE_DIR /usr/include/fast_float CACHE PATH "Folder holding fast_float.h")
endif()
# Emscripten's linker runs node with Debian's JavaScript packages (acorn);
# a node from elsewhere does not look in their folder by itself.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# The part that every Linux cross build shares: Debian's cross compiler for
# CMAKE_SYSTEM_PROCESSOR (set by the including toolchain file, with
# ZABS_CROSS_TRIPLE where Debian's triple is not PROCESSOR-linux-gnu and
# ZABS_CROSS_QEMU where qemu's name is not qemu-PROCESSOR), its sysroot, and
# qemu-user with that sysroot as its library path to run the tests.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT ZABS_CROSS_TRIPLE)
  set(ZABS_CROSS_TRIPLE ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
endif()
if(NOT ZABS_CROSS_QEMU)
  set(ZABS_CROSS_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CMAKE_C_COMPILER ${ZABS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZABS_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZABS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZABS_CROSS_QEMU} -L /usr/${ZABS_CROSS_TRIPLE})

# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu; the
# tests run under qemu-i386. The program's CMakeLists.txt puts its double
# arithmetic on SSE2 there. Linked statically: Debian 12's qemu-i386 hangs
# in a dynamically linked program as it starts a thread.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZABS_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

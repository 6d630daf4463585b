# Cross build for 32-bit ARM Linux (ARMv7 with hardware floating point, as
# on many single-board computers) with Debian's g++-arm-linux-gnueabihf; the
# tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZABS_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

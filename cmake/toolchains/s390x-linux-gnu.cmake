# Cross build for s390x Linux (big-endian) with Debian's g++-s390x-linux-gnu;
# the tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

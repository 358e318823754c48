# Cross build for s390x Linux; see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TRIPLE s390x-linux-gnu)
set(QEMU s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

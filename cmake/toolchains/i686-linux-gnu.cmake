# Cross build for i686 Linux; see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRIPLE i686-linux-gnu)
set(QEMU i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

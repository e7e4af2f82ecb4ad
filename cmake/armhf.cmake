# A build for 32-bit ARM with hardware floating point (older Raspberry Pi boards and 32-bit
# systems), with Debian's cross toolchain: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
# (`make ARCH=armhf` passes it). Its long is 32 bits wide, and so are time_t and off_t
# unless CMakeLists.txt asks for 64-bit ones, which it does on every 32-bit target.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VPOKER_TRIPLET arm-linux-gnueabihf)
set(VPOKER_DEBIAN_ARCH armhf)
set(VPOKER_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

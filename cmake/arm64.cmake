# A build for 64-bit ARM (Raspberry Pi 3, 4 and 5 with a 64-bit system), with Debian's cross
# toolchain: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake (`make ARCH=arm64` passes it).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VPOKER_TRIPLET aarch64-linux-gnu)
set(VPOKER_DEBIAN_ARCH arm64)
set(VPOKER_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# What every cross build on Debian shares, for a toolchain file that has set VPOKER_TRIPLET
# (the GNU triplet), VPOKER_DEBIAN_ARCH (dpkg's name for the architecture), VPOKER_QEMU (the
# qemu-user program that runs its binaries) and CMAKE_SYSTEM_PROCESSOR. Debian's cross
# toolchains come from crossbuild-essential-ARCH; the target's libraries are installed as
# PACKAGE:ARCH, into /usr/lib/TRIPLET beside the build machine's own, and the C library's
# tree for the emulator is /usr/TRIPLET (scripts/ensure-deps.sh --for-arch ARCH installs all).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VPOKER_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VPOKER_TRIPLET}-g++)

# Debian's multiarch layout: the target's libraries and their CMake packages sit under
# /usr/lib/TRIPLET, which find_library and find_package search first once the library
# architecture is named. No find root path: with one, the search would leave out the
# multiarch folders of the build machine's own /usr, where they are.
set(CMAKE_LIBRARY_ARCHITECTURE ${VPOKER_TRIPLET})
# pkg-config reads the target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VPOKER_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# ctest runs the target's programs through the emulator; so do the tests that start the
# built door (VPOKER_TEST_LAUNCHER in CMakeLists.txt takes this as its default).
set(CMAKE_CROSSCOMPILING_EMULATOR ${VPOKER_QEMU} -L /usr/${VPOKER_TRIPLET})

# Cross build for 32-bit ARM Linux with hardware floating point (Debian's armhf, as on a
# Raspberry Pi) with g++-arm-linux-gnueabihf, against the armhf libraries installed through
# multiarch. File offsets are 64 bits wide, so that listings past 2 GiB are read whole. The
# tests run under qemu-user.
set(ZUL_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZUL_CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
# -Wno-psabi: GCC notes at every std::initializer_list of large values that their passing
# changed in GCC 7.1, which concerns only code built by older compilers.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -Wno-psabi")
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/linux-multiarch-cross.cmake)

# Cross build for 32-bit ARM Linux with hardware floating point (Debian's armhf, as on a
# Raspberry Pi) with g++-arm-linux-gnueabihf, against the armhf libraries installed through
# multiarch. File offsets are 64 bits wide, so that listings past 2 GiB are read whole. The
# tests run under qemu-user.
set(ZUL_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZUL_CROSS_QEMU qemu-arm)
# Debian's name for the architecture, which its packages carry.
set(ZUL_DEBIAN_ARCHITECTURE armhf)
set(CMAKE_SYSTEM_PROCESSOR arm)
# As compile definitions and options rather than initial flags, so that a preset's own
# CMAKE_CXX_FLAGS (the package's hardening flags) cannot drop them. -Wno-psabi: GCC notes at
# every std::initializer_list of large values that their passing changed in GCC 7.1, which
# concerns only code built by older compilers.
add_compile_definitions(_FILE_OFFSET_BITS=64)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-psabi>)
include(${CMAKE_CURRENT_LIST_DIR}/linux-multiarch-cross.cmake)

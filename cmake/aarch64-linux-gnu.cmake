# Cross build for 64-bit ARM Linux (Debian's arm64) with g++-aarch64-linux-gnu, against the
# arm64 libraries installed through multiarch (dpkg --add-architecture arm64; libc6,
# libstdc++6, libncurses-dev, libgtest-dev, libgmock-dev :arm64). The tests run under
# qemu-user.
set(ZUL_CROSS_TRIPLET aarch64-linux-gnu)
set(ZUL_CROSS_QEMU qemu-aarch64)
# Debian's name for the architecture, which its packages carry.
set(ZUL_DEBIAN_ARCHITECTURE arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-multiarch-cross.cmake)

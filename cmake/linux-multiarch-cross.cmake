# What the two ARM toolchain files share: Debian's cross compiler for ZUL_CROSS_TRIPLET, the
# foreign architecture's headers and libraries where multiarch puts them (/usr/include and
# /usr/lib/<triplet>), and qemu-user as the emulator the tests run under.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ZUL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZUL_CROSS_TRIPLET}-g++)

# Multiarch keeps the foreign libraries under the build machine's own root; only the
# libraries need the root path's care, since the headers of /usr/include are shared.
set(CMAKE_LIBRARY_ARCHITECTURE ${ZUL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${ZUL_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the foreign architecture's .pc files only, so that tinfo is the arm one
# and not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${ZUL_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# No -L: qemu then finds the foreign loader and libraries where multiarch put them, by the
# same absolute paths as a native program would (a -L to the cross root would make it look
# there first for every path the program opens, its children's too).
find_program(ZUL_QEMU ${ZUL_CROSS_QEMU} NO_CMAKE_FIND_ROOT_PATH)
if(ZUL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUL_QEMU})
endif()

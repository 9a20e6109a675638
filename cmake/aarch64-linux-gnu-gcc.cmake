# Cross build for 64-bit Arm Linux with Debian's GNU cross compiler; ctest runs the programs under
# qemu-user with the cross sysroot as their root for the dynamic loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOPLN_AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Root of the arm64 libraries")
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The Fortran module and host are built with Debian's cross gfortran where it is installed; without
# it the build has no Fortran (a native gfortran is not taken for this target).
find_program(TOPLN_AARCH64_GFORTRAN aarch64-linux-gnu-gfortran)
if(TOPLN_AARCH64_GFORTRAN)
  set(CMAKE_Fortran_COMPILER ${TOPLN_AARCH64_GFORTRAN})
endif()
set(CMAKE_FIND_ROOT_PATH ${TOPLN_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${TOPLN_AARCH64_SYSROOT})

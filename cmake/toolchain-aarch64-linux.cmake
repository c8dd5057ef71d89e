# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. The
# programs are linked statically, so that qemu-aarch64-static (package
# qemu-user-static) runs them without an ARM64 root file system; CMake and
# CTest start them through it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(YUVRGB_QEMU_AARCH64 qemu-aarch64-static)
if(YUVRGB_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YUVRGB_QEMU_AARCH64})
endif()

# SPDX-License-Identifier: BSD-2-Clause
# Cross build of a 32-bit Windows console program with Debian's mingw-w64
# (package g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# YUVRGB_MINGW_THREADS=posix takes the compilers of the posix thread model
# (both models come with g++-mingw-w64-i686): the tests' GoogleTest needs
# std::mutex, which the default win32 model's C++ library lacks.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES YUVRGB_MINGW_THREADS)
if(YUVRGB_MINGW_THREADS)
  set(thread_model -${YUVRGB_MINGW_THREADS})
endif()
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc${thread_model})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++${thread_model})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained: libgcc and the C++ runtime are linked in (msvcrt.dll comes
# with Windows), so the .exe runs on a machine with nothing else installed.
# Large address aware: on 64-bit Windows the process gets 4 GiB of address
# space instead of 2, room for the buffers of the largest frames.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")

# Lets CMake run what it built (the sample target, say) through Wine.
find_program(YUVRGB_WINE wine)
if(YUVRGB_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YUVRGB_WINE})
endif()

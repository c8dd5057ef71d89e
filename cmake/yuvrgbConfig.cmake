# SPDX-License-Identifier: BSD-2-Clause
# find_package(yuvrgb CONFIG): yuvrgb::yuvrgb (the shared libyuvrgb) and
# yuvrgb::yuvrgb_static (the static one, which brings the C++ runtime along).
include(${CMAKE_CURRENT_LIST_DIR}/yuvrgbTargets.cmake)

# SPDX-License-Identifier: BSD-2-Clause
# The warnings every target of ours is built with, set on the targets rather
# than for whole folders, so that code of others built beside ours (the
# GoogleTest sources of a cross build) keeps its own flags.
# yuvrgb_warn_every_target(DIR) gives them to every target defined in DIR or
# below it, once all are defined, so that no new target can be forgotten.
set(YUVRGB_WARNINGS -Wall -Wextra)

function(yuvrgb_warn_every_target dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:${YUVRGB_WARNINGS}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdirectory} ours)
    if(ours)
      yuvrgb_warn_every_target(${subdirectory})
    endif()
  endforeach()
endfunction()

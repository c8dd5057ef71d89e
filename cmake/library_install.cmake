# SPDX-License-Identifier: BSD-2-Clause
# libyuvrgb as installed: the shared library in the library component, and
# in the development component its link (libyuvrgb.so), the static library,
# the header, yuvrgb.pc and the CMake package (find_package(yuvrgb CONFIG)
# gives yuvrgb::yuvrgb, the shared library, and yuvrgb::yuvrgb_static). The
# pkg-config file and the CMake package name their files relative to where
# they lie, so that an install moved to another prefix still works.
function(yuvrgb_install_library)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    message(FATAL_ERROR "libyuvrgb installs relocatably: give CMAKE_INSTALL_LIBDIR and "
                        "CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
  endif()
  install(TARGETS yuvrgb_shared EXPORT yuvrgb_targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/libyuvrgb.overrides DESTINATION
          ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libyuvrgb${YUVRGB_ABI_VERSION} COMPONENT library)
  install(TARGETS yuvrgb_static EXPORT yuvrgb_targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/include/yuvrgb.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
          COMPONENT development)

  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/yuvrgb)
  install(EXPORT yuvrgb_targets NAMESPACE yuvrgb:: FILE yuvrgbTargets.cmake DESTINATION ${package_dir}
          COMPONENT development)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/yuvrgbConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/yuvrgbConfig.cmake ${PROJECT_BINARY_DIR}/yuvrgbConfigVersion.cmake
          DESTINATION ${package_dir} COMPONENT development)

  # The prefix as seen from the folder of the .pc file.
  set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH prefix_from_pkgconfig /prefix/${pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" prefix_from_pkgconfig ${prefix_from_pkgconfig})
  list(TRANSFORM YUVRGB_CXX_RUNTIME PREPEND -l OUTPUT_VARIABLE cxx_runtime)
  list(JOIN cxx_runtime " " cxx_runtime)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/yuvrgb.pc.in ${PROJECT_BINARY_DIR}/yuvrgb.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/yuvrgb.pc DESTINATION ${pkgconfig_dir} COMPONENT development)
endfunction()

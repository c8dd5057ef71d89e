# SPDX-License-Identifier: BSD-2-Clause
# Install rules and packages: `cmake --install`, `cpack -G DEB` on Linux,
# `cpack -G ZIP` in a Windows build. Installed are the program, its manual
# and the licence, and on Linux libyuvrgb (the shared and the static
# library, its header, a pkg-config file and a CMake package) and the
# changelog made from NEWS.md; the sample generator, tests and benchmarks
# stay in the build tree. On Linux the files fall into three components,
# which are the three Debian packages: program (yuvrgb), library
# (libyuvrgb1) and development (libyuvrgb-dev).
include(${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/library_install.cmake)

set(YUVRGB_PACKAGE_CONTACT "yuvrgb maintainers <maintainers@yuvrgb.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
set(news ${PROJECT_SOURCE_DIR}/NEWS.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${licence} ${news})

# The components of a Linux install and the Debian packages made of them.
set(YUVRGB_COMPONENTS program library development)
set(YUVRGB_PACKAGES yuvrgb libyuvrgb${YUVRGB_ABI_VERSION} libyuvrgb-dev)

set(manual_page ${PROJECT_SOURCE_DIR}/docs/yuvrgb.1)

# The page's title line names the version; keep the two together.
file(STRINGS ${manual_page} manual_title REGEX "^\\.TH ")
if(NOT manual_title MATCHES "\"yuvrgb ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "docs/yuvrgb.1 does not name version ${PROJECT_VERSION} in its .TH line: update the manual page")
endif()

if(WIN32)
  # A Windows zip is unpacked into one folder: the program and a text manual side by side.
  install(TARGETS yuvrgb RUNTIME DESTINATION .)

  # The licence beside the program, with Windows line ends.
  file(READ ${licence} licence_text)
  string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence_text}")
  install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

  # The text manual is rendered from the manual page, the one source of both.
  find_program(YUVRGB_GROFF groff NO_CMAKE_FIND_ROOT_PATH)
  if(YUVRGB_GROFF)
    set(manual_text ${PROJECT_BINARY_DIR}/yuvrgb.txt)
    add_custom_command(OUTPUT ${manual_text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${YUVRGB_GROFF} -DPAGE=${manual_page} -DOUTPUT=${manual_text}
              -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      DEPENDS ${manual_page} ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
      COMMENT "Rendering the text manual yuvrgb.txt"
      VERBATIM)
    add_custom_target(yuvrgb_manual_text ALL DEPENDS ${manual_text})
    install(FILES ${manual_text} DESTINATION .)
  else()
    message(WARNING "groff not found: the Windows package will not contain the text manual yuvrgb.txt")
  endif()
else()
  install(TARGETS yuvrgb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

  # The page is installed compressed with gzip -9n (no name, no time stamp), as
  # Debian wants it. It is compressed when CMake configures, and again whenever
  # it changes, so that an install finds it whatever was built before.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manual_page})
  find_program(YUVRGB_GZIP gzip)
  if(YUVRGB_GZIP)
    set(manual_page_installed ${PROJECT_BINARY_DIR}/yuvrgb.1.gz)
    execute_process(COMMAND ${YUVRGB_GZIP} -9n -c ${manual_page}
                    OUTPUT_FILE ${manual_page_installed} RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${manual_page} (status ${gzip_status})")
    endif()
  else()
    message(STATUS "gzip not found: the manual page is installed uncompressed")
    set(manual_page_installed ${manual_page})
  endif()
  install(FILES ${manual_page_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

  # /usr/share/doc/<package>: the licence as a machine-readable copyright
  # file and the changelog, compressed as the manual page is.
  set(copyright ${PROJECT_BINARY_DIR}/copyright)
  yuvrgb_debian_copyright(${licence} "${YUVRGB_PACKAGE_CONTACT}" ${copyright})
  set(changelog ${PROJECT_BINARY_DIR}/changelog)
  yuvrgb_debian_changelog(${news} ${PROJECT_VERSION} "${YUVRGB_PACKAGE_CONTACT}" ${changelog})
  if(YUVRGB_GZIP)
    execute_process(COMMAND ${YUVRGB_GZIP} -9nf ${changelog} RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${changelog} (status ${gzip_status})")
    endif()
    set(changelog ${changelog}.gz)
  endif()
  foreach(component package IN ZIP_LISTS YUVRGB_COMPONENTS YUVRGB_PACKAGES)
    install(FILES ${copyright} ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component})
  endforeach()

  yuvrgb_install_library()
endif()

set(CPACK_PACKAGE_NAME yuvrgb)
set(CPACK_PACKAGE_VENDOR "yuvrgb developers")
set(CPACK_PACKAGE_CONTACT "${YUVRGB_PACKAGE_CONTACT}")
# Each package's description begins with its own synopsis line (CPack would
# put CPACK_PACKAGE_DESCRIPTION_SUMMARY before every one of them).
set(program_synopsis "convert planar YUV 4:2:0 video to RGB24 frames or AVI")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "yuvrgb reads raw planar YUV 4:2:0 video (three files prefix.y, prefix.u and\n"
  "prefix.v) and turns every frame into an uncompressed 24-bit RGB picture,\n"
  "written as a raw RGB24 file or as an AVI file with one uncompressed video\n"
  "stream. It offers two ITU-R BT.601 colour matrices (full range 0..255 or\n"
  "studio range 16..235), RGB or BGR component order, and bottom-up or\n"
  "top-down row order.")
set(CPACK_RESOURCE_FILE_LICENSE ${licence})
set(CPACK_RPM_PACKAGE_LICENSE BSD-2-Clause)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# `make package_source`: the sources without git metadata and build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git$" "/\\\\.git/" "/build[^/]*/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# One package per component. The library's package declares what it
# provides for dpkg-shlibdeps (shlibs) and has ldconfig run by its trigger.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${YUVRGB_COMPONENTS})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME yuvrgb)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libyuvrgb${YUVRGB_ABI_VERSION})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libyuvrgb-dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libyuvrgb${YUVRGB_ABI_VERSION} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "${program_synopsis}\n${CPACK_PACKAGE_DESCRIPTION}")
set(library_description
  "libyuvrgb converts frames of planar YUV 4:2:0 video into packed 24-bit RGB\n"
  "with the exact ITU-R BT.601 arithmetic of yuvrgb (IEEE double rounding,\n"
  "the same bytes on every vector path: SSE2, SSE4.1, AVX2, AVX-512, NEON),\n"
  "from planes with any row strides, such as a decoder's padded frames, and\n"
  "writes the frames into AVI files as yuvrgb does.")
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "exact YUV 4:2:0 to RGB24 conversion library\n" ${library_description})
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "exact YUV 4:2:0 to RGB24 conversion library (development files)\n" ${library_description} "\n"
  "This package holds the header yuvrgb.h, the static library, the\n"
  "pkg-config file yuvrgb.pc and the CMake package yuvrgb.")

include(CPack)

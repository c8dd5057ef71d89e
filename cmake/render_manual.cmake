# SPDX-License-Identifier: BSD-2-Clause
# cmake -DGROFF=groff -DPAGE=docs/yuvrgb.1 -DOUTPUT=yuvrgb.txt -P render_manual.cmake
# Renders the manual page as plain ASCII text with Windows line ends, for
# systems that have no man. Any groff warning fails the build.
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou -ww ${PAGE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} cleanly (status ${status}):\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

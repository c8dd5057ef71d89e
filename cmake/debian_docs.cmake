# SPDX-License-Identifier: BSD-2-Clause
# The two documents every Debian package carries in /usr/share/doc/<package>:
# a machine-readable copyright file made from LICENSE, and a changelog in
# Debian's format made from NEWS.md. Both are made when CMake configures.

# A text file as a list of its lines, empty ones included. CMake lists split
# at ";" and treat brackets specially: both stand in for themselves as
# placeholders until yuvrgb_write_lines writes the text.
function(yuvrgb_read_lines path result)
  file(READ ${path} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

function(yuvrgb_write_lines path text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  file(WRITE ${path} "${text}")
endfunction()

# copyright in the machine-readable format 1.0: one paragraph for all files,
# with the licence's conditions and disclaimer as its text.
function(yuvrgb_debian_copyright license contact output)
  yuvrgb_read_lines(${license} lines)
  # The licence's title, its notice line, then the terms, as the paragraph's
  # text: each line indented by one space, an empty line as " .".
  set(notice "")
  set(terms "")
  foreach(line IN LISTS lines)
    if(notice STREQUAL "")
      if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(notice "${CMAKE_MATCH_1}")
      endif()
    elseif(line STREQUAL "")
      if(NOT terms STREQUAL "")
        string(APPEND terms " .\n")
      endif()
    else()
      string(APPEND terms " ${line}\n")
    endif()
  endforeach()
  if(notice STREQUAL "" OR terms STREQUAL "")
    message(FATAL_ERROR "${license} has no line \"Copyright (c) YEAR, HOLDER\" followed by the terms")
  endif()
  string(CONCAT text
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: yuvrgb\n"
    "Upstream-Contact: ${contact}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${notice}\n"
    "License: BSD-2-Clause\n"
    "${terms}")
  yuvrgb_write_lines(${output} "${text}")
endfunction()

# "Thu, 24 Dec 2026 12:00:00 +0000" for 2026-12-24 (Sakamoto's weekday rule).
function(yuvrgb_rfc2822_noon date result)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "NEWS.md: \"${date}\" is no date of the form YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(day_names Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET month_names ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET day_names ${weekday} day_name)
  set(${result} "${day_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

# NEWS.md: "## VERSION (YYYY-MM-DD)" headings, newest first, each followed by
# items "- text" continued on lines indented by two spaces. Anything else
# after the first heading is refused, so that no line is lost on the way.
function(yuvrgb_debian_changelog news version contact output)
  yuvrgb_read_lines(${news} lines)
  set(text "")
  set(entry_end "")
  set(first_version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9-]+)\\)$")
      set(entry_version ${CMAKE_MATCH_1})
      yuvrgb_rfc2822_noon(${CMAKE_MATCH_2} date)
      if(first_version STREQUAL "")
        set(first_version ${entry_version})
      endif()
      string(APPEND text "${entry_end}yuvrgb (${entry_version}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${contact}  ${date}\n\n")
    elseif(first_version STREQUAL "" OR line STREQUAL "")
      # The title and the words about the file, or the space between items.
    elseif(line MATCHES "^- (.+)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "NEWS.md: \"${line}\" is neither a heading \"## VERSION (YYYY-MM-DD)\", "
                          "an item \"- ...\" nor its continuation indented by two spaces")
    endif()
    string(REGEX REPLACE "<(semicolon|open|close)>" "x" plain "${line}")
    string(LENGTH "${plain}" length)
    if(length GREATER 76)
      message(FATAL_ERROR "NEWS.md: a line longer than 76 characters: ${line}")
    endif()
  endforeach()
  if(NOT first_version STREQUAL version)
    message(FATAL_ERROR "NEWS.md begins with version \"${first_version}\", not ${version}: add its entry")
  endif()
  yuvrgb_write_lines(${output} "${text}${entry_end}")
endfunction()

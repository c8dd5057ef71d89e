# SPDX-License-Identifier: BSD-2-Clause
# cmake -DCOMPILER=c++ -DINCLUDES=layer_includes.cmake -DWORK=dir -P check_layers.cmake
# Each layer of src/ reaches the headers of its own folder and of the layers
# below it, and no others: one header of every folder is compiled with each
# layer's include directories, as that layer's own sources are, and must
# compile exactly where the layers' rule allows it.
cmake_minimum_required(VERSION 3.25)
include(${INCLUDES})  # includes_<layer>: the include directories of its target

set(layers common convert avi run cli)
set(reaches_common common)
set(reaches_convert convert common)
set(reaches_avi avi common)
set(reaches_run run convert avi common)
set(reaches_cli cli run convert common)
set(header_common common/failure.h)
set(header_convert convert/convert.h)
set(header_avi avi/avi_writer.h)
set(header_run run/run.h)
set(header_cli cli/command_line.h)

file(MAKE_DIRECTORY ${WORK})
set(faults "")
foreach(layer IN LISTS layers)
  list(TRANSFORM includes_${layer} PREPEND -I OUTPUT_VARIABLE flags)
  foreach(folder IN LISTS layers)
    set(source ${WORK}/${layer}_includes_${folder}.cpp)
    file(WRITE ${source} "#include \"${header_${folder}}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REPLACE "." "\\." header_pattern "${header_${folder}}")
    if(folder IN_LIST reaches_${layer})
      if(NOT status EQUAL 0)
        string(APPEND faults "\n  ${layer} cannot include ${header_${folder}}:\n${output}")
      endif()
    elseif(status EQUAL 0)
      string(APPEND faults "\n  ${layer} includes ${header_${folder}}, which lies above it or beside it")
    elseif(NOT output MATCHES "${header_pattern}.*(No such file|not found)")
      string(APPEND faults "\n  ${layer} including ${header_${folder}} fails for another reason:\n${output}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "The layers' include rule does not hold:${faults}")
endif()
message(STATUS "Each of ${layers} reaches exactly its own headers and those below it")

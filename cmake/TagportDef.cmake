# SPDX-License-Identifier: MIT
# The export names of a module-definition file (reader/tagport.def): every
# name after EXPORTS, in file order. A ';' starts a comment in the .def (and
# would split a CMake list), so comments are cut from the text before it is
# read line by line. The library's linker version script and the Windows DLL
# test both take their list from here.
function(tagport_def_exports def_file out_var)
  file(READ ${def_file} def_text)
  string(REGEX REPLACE ";[^\n]*" "" def_text "${def_text}")
  string(REGEX REPLACE "\n" ";" def_lines "${def_text}")
  set(names "")
  set(in_exports OFF)
  foreach(line IN LISTS def_lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "EXPORTS")
      set(in_exports ON)
    elseif(in_exports AND NOT line STREQUAL "")
      list(APPEND names "${line}")
    endif()
  endforeach()
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

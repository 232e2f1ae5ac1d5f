# The export names of a module-definition file (reader/tagport.def): every
# non-empty line after EXPORTS, in file order. The library's linker version
# script and the Windows DLL test both take their list from here.
function(tagport_def_exports def_file out_var)
  file(STRINGS ${def_file} def_lines)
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

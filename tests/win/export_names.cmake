# SPDX-License-Identifier: MIT
# cmake -DDEF=tagport.def -DOUT=export_names.inc -P export_names.cmake
# Writes the export names of the .def file as C string literals, one per line,
# for the DLL test to resolve every one of them. The file is rewritten only
# when the list changed.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TagportDef.cmake)
tagport_def_exports(${DEF} names)
set(text "")
foreach(name IN LISTS names)
  string(APPEND text "\"${name}\",\n")
endforeach()
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)

# fuzz_ini: the config.ini reader and writer on arbitrary bytes.
if(TARGET desk_core)
  add_executable(fuzz_ini ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp)
  target_link_libraries(fuzz_ini PRIVATE desk_core)
  target_link_options(fuzz_ini PRIVATE -fsanitize=fuzzer)
  project_warnings(fuzz_ini)
endif()

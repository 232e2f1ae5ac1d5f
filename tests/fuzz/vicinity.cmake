# fuzz_vicinity_reply: whatever a reader answers an ISO 15693 command with,
# through the library's reply checks and unpackers.
if(TARGET tagport_core)
  add_executable(fuzz_vicinity_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_vicinity_reply.cpp)
  target_link_libraries(fuzz_vicinity_reply PRIVATE tagport_core)
  target_link_options(fuzz_vicinity_reply PRIVATE -fsanitize=fuzzer)
  project_warnings(fuzz_vicinity_reply)
endif()

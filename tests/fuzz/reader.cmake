# fuzz_reader_reply: whatever a reader sends back, on both links, into reply
# rooms of several sizes.
if(TARGET tagport_core)
  add_executable(fuzz_reader_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_reader_reply.cpp)
  target_link_libraries(fuzz_reader_reply PRIVATE tagport_core)
  target_link_options(fuzz_reader_reply PRIVATE -fsanitize=fuzzer)
  project_warnings(fuzz_reader_reply)
endif()

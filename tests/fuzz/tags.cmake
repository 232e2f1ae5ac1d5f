# fuzz_tag_reply: whatever a reader answers to the exports that examine their
# reply (tag families, clock, keypad, memories), into rooms of their size.
if(TARGET tagport_core)
  add_executable(fuzz_tag_reply ${CMAKE_CURRENT_LIST_DIR}/fuzz_tag_reply.cpp)
  target_link_libraries(fuzz_tag_reply PRIVATE tagport_core)
  target_link_options(fuzz_tag_reply PRIVATE -fsanitize=fuzzer)
  project_warnings(fuzz_tag_reply)
endif()

# test_support_messages: the recording message sink (recording_sink.h).
if(TARGET desk_messages)
  add_library(test_support_messages INTERFACE)
  target_include_directories(test_support_messages INTERFACE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_support_messages INTERFACE desk_messages)
endif()

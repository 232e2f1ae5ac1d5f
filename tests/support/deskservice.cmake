# test_support_deskservice: starts the demo service for a test (see
# deskservice_process.h).
if(TARGET deskservice)
  add_library(test_support_deskservice STATIC ${CMAKE_CURRENT_LIST_DIR}/deskservice_process.cpp)
  target_include_directories(test_support_deskservice PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_support_deskservice PUBLIC Qt6::Core Qt6::Network PRIVATE test_support_process)
  target_compile_definitions(test_support_deskservice PRIVATE DESKSERVICE_PROGRAM="$<TARGET_FILE:deskservice>")
  add_dependencies(test_support_deskservice deskservice)
  project_warnings(test_support_deskservice)
endif()

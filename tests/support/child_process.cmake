# test_support_process: starts a child program and waits for its ready line
# (used by the simulator and service helpers).
add_library(test_support_process STATIC ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp)
target_include_directories(test_support_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_support_process PUBLIC Qt6::Core)
project_warnings(test_support_process)

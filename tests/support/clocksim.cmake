# test_support_clocksim: the time clock simulator as a child process, with
# its state file read back for assertions.
add_library(test_support_clocksim STATIC ${CMAKE_CURRENT_LIST_DIR}/clocksim_process.cpp)
target_include_directories(test_support_clocksim PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_support_clocksim PUBLIC clocksim_state Qt6::Core PRIVATE test_support_process)
target_compile_definitions(test_support_clocksim PRIVATE CLOCKSIM_PROGRAM="$<TARGET_FILE:clocksim>")
add_dependencies(test_support_clocksim clocksim)
project_warnings(test_support_clocksim)

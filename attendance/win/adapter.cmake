# attendance_com: the time clock through the clock maker's COM component
# (IDispatch by method name), and CreateTimeClock() for Windows builds.
add_library(attendance_com STATIC ${CMAKE_CURRENT_LIST_DIR}/zkem_com_clock.cpp)
target_include_directories(attendance_com PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_compile_features(attendance_com PUBLIC cxx_std_20)
target_compile_definitions(attendance_com PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(attendance_com PUBLIC ole32 oleaut32 uuid)
project_warnings(attendance_com)

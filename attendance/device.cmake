# attendance_device: the time clock interface and, on POSIX systems, the
# clock protocol client behind CreateTimeClock(). No Qt.
add_library(attendance_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_factory.cpp)
target_include_directories(attendance_device PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_features(attendance_device PUBLIC cxx_std_20)
project_warnings(attendance_device)

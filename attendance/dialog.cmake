# attendance_transfer: the upload pass and the clock maintenance actions,
# without widgets (the dialog, the tests and the benchmark use it).
# attendance_ui: TForm3, the attendance dialog, and ShowAttendanceDialog.
if(TARGET desk_core AND TARGET attendance_device)
  add_library(attendance_transfer STATIC
    ${CMAKE_CURRENT_LIST_DIR}/transfer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transfer.h
    ${CMAKE_CURRENT_LIST_DIR}/maintenance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/maintenance.h)
  target_include_directories(attendance_transfer PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(attendance_transfer PUBLIC desk_core desk_messages Qt6::Core)
  project_warnings(attendance_transfer)

  add_library(attendance_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/form3.cpp
    ${CMAKE_CURRENT_LIST_DIR}/form3.h
    ${CMAKE_CURRENT_LIST_DIR}/attendance_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/attendance_dialog.h)
  target_include_directories(attendance_ui PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(attendance_ui PUBLIC attendance_transfer attendance_device desk_messages Qt6::Widgets)
  project_warnings(attendance_ui)
endif()

# desk_ui: the main window, card reading, settings dialog, updater launch and
# start-up, linked by the memberdesk program and by its tests.
# memberdesk: the program; it links the shared tagport at load time.

add_library(desk_ui STATIC
  card_reading.cpp
  main_window.cpp
  settings.cpp
  settings_dialog.cpp
  skin.cpp
  startup.cpp
  status_panels.cpp
  upgrade.cpp
  resources/desk.qrc)
target_include_directories(desk_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(desk_ui PUBLIC desk_core desk_messages tagport Qt6::Widgets Qt6::WebEngineWidgets)
project_warnings(desk_ui)

# The local page shown when the service can't be reached ships beside the
# executable; the tests copy it from here.
set(DESK_ERROR_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/resources/Error.html CACHE INTERNAL "")

add_executable(memberdesk main.cpp demo_read.cpp)
target_link_libraries(memberdesk PRIVATE desk_ui attendance_ui)
set_target_properties(memberdesk PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:tagport>")
add_custom_command(TARGET memberdesk POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DESK_ERROR_PAGE} $<TARGET_FILE_DIR:memberdesk>/Error.html
  VERBATIM)
project_warnings(memberdesk)

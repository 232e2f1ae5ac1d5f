# desk_core: configuration store, service contract, HTTP client. No widgets,
# so the tests, the fuzz target and the demo service's tests link it alone.
add_library(desk_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ini_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
target_include_directories(desk_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(desk_core PUBLIC Qt6::Core Qt6::Network)
project_warnings(desk_core)

# SPDX-License-Identifier: MIT
# Installs libtagport for its users: the library with its SONAME link
# (component runtime); the header, the link-time name libtagport.so, the
# pkg-config file and the CMake package (component dev). A CMake project
# finds it with find_package(tagport) and links tagport::tagport; anything
# else with `pkg-config --cflags --libs tagport`.
include(CMakePackageConfigHelpers)

set(tagport_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tagport)

# A shared library is not a program: no execute bits.
install(TARGETS tagport EXPORT tagportTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES include/tagport.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT tagportTargets NAMESPACE tagport:: DESTINATION ${tagport_cmake_dir} COMPONENT dev)
configure_package_config_file(tagportConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/tagportConfig.cmake
  INSTALL_DESTINATION ${tagport_cmake_dir})
# The major version is the ABI version of the SONAME.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tagportConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tagportConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tagportConfigVersion.cmake
  DESTINATION ${tagport_cmake_dir} COMPONENT dev)

# pkg-config names its folders relative to ${prefix}, so that
# --define-variable=prefix=... moves them all.
foreach(kind IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(pc_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(pc_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(tagport.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tagport.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tagport.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

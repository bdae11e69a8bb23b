# The installed package: CMake targets velxml::velxml and velxml::platform, a version file
# (same major version is compatible), and a pkg-config file.
include(CMakePackageConfigHelpers)

set(VELXML_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velxml)

install(EXPORT velxmlTargets NAMESPACE velxml:: DESTINATION ${VELXML_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velxmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velxmlConfig.cmake INSTALL_DESTINATION ${VELXML_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velxmlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velxmlConfig.cmake ${PROJECT_BINARY_DIR}/velxmlConfigVersion.cmake
  DESTINATION ${VELXML_CMAKE_DIR})

# The pkg-config file finds its prefix from its own place, so that `cmake --install --prefix`
# to any folder gives a working file.
file(RELATIVE_PATH VELXML_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velxml.pc.in ${PROJECT_BINARY_DIR}/velxml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velxml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

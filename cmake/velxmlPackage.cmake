# The installed package: CMake targets velxml::velxml and velxml::platform, a version file
# (same major version is compatible), a pkg-config file, and the licence and notes.
include(CMakePackageConfigHelpers)

set(VELXML_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velxml)
if(VELXML_LIBRARY_TYPE STREQUAL "SHARED")
  set(VELXML_SHARED_LIBS ON)
else()
  set(VELXML_SHARED_LIBS OFF)
endif()

install(EXPORT velxmlTargets NAMESPACE velxml:: DESTINATION ${VELXML_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velxmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velxmlConfig.cmake INSTALL_DESTINATION ${VELXML_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velxmlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velxmlConfig.cmake ${PROJECT_BINARY_DIR}/velxmlConfigVersion.cmake
  DESTINATION ${VELXML_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds its prefix from its own place, so that `cmake --install --prefix`
# to any folder gives a working file. What a static link needs beyond the two libraries is in
# Libs.private (pkg-config --static).
file(RELATIVE_PATH VELXML_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velxml.pc.in ${PROJECT_BINARY_DIR}/velxml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velxml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

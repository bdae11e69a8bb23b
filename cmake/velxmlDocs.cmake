# The reference manual: Doxygen over the comments of the installed headers, built by the
# `docs` target (and by the default target with VELXML_BUILD_DOCS) and installed under
# share/doc/velxml/html when it was built.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
if(VELXML_BUILD_DOCS)
  find_package(Doxygen REQUIRED)
else()
  find_package(Doxygen QUIET)
endif()
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no docs target")
  return()
endif()

set(VELXML_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
set(VELXML_DOXYGEN_SOURCES ${VELXML_PUBLIC_HEADERS} ${VELPLATFORM_PUBLIC_HEADERS}
  ${PROJECT_SOURCE_DIR}/cmake/ReferenceManual.md)
list(JOIN VELXML_DOXYGEN_SOURCES " " VELXML_DOXYGEN_INPUT)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${VELXML_DOCS_DIR}/Doxyfile @ONLY)

# Doxygen writes into a staging folder and fails when it warned (the warnings are on standard
# error); only a manual made without warnings becomes html/, which install takes.
add_custom_command(OUTPUT ${VELXML_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${VELXML_DOCS_DIR}/html
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${VELXML_DOCS_DIR}/staging
  COMMAND Doxygen::doxygen ${VELXML_DOCS_DIR}/Doxyfile
  COMMAND ${CMAKE_COMMAND} -E rename ${VELXML_DOCS_DIR}/staging/html ${VELXML_DOCS_DIR}/html
  DEPENDS ${VELXML_DOXYGEN_SOURCES} ${VELXML_DOCS_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Reference manual (Doxygen): ${VELXML_DOCS_DIR}/html/index.html"
  VERBATIM)
if(VELXML_BUILD_DOCS)
  add_custom_target(docs ALL DEPENDS ${VELXML_DOCS_DIR}/html/index.html)
else()
  add_custom_target(docs DEPENDS ${VELXML_DOCS_DIR}/html/index.html)
endif()
install(DIRECTORY ${VELXML_DOCS_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL
  COMPONENT documentation)

# The source lists name every file: a file that no list names is neither built nor installed.
# velxml_check_listed_files(PATTERNS glob... LISTED name...) reports each file of the current
# folder that matches a pattern and is not listed, so that a forgotten or stray file is seen at
# configure time; it is an error where warnings are errors (VELXML_WERROR, as in CI).
function(velxml_check_listed_files)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PATTERNS;LISTED")
  set(globs ${arg_PATTERNS})
  list(TRANSFORM globs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${globs})
  set(listed ${arg_LISTED})
  list(TRANSFORM listed REPLACE "^.*/" "")
  list(REMOVE_ITEM present ${listed})
  if(present)
    list(JOIN present ", " names)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(VELXML_WERROR)
      message(FATAL_ERROR "${folder}/: named in no source list (so not built): ${names}")
    else()
      message(WARNING "${folder}/: named in no source list (so not built): ${names}")
    endif()
  endif()
endfunction()

# velxml_check_listed_programs(PATTERN glob NAMES name...) does the same for a folder of
# programs, each named NAME and built from NAME.cpp.
function(velxml_check_listed_programs)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PATTERN" "NAMES")
  set(files ${arg_NAMES})
  list(TRANSFORM files APPEND .cpp)
  velxml_check_listed_files(PATTERNS ${arg_PATTERN} LISTED ${files})
endfunction()

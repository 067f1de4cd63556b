# qor_add_gtest(<target> SOURCES ... [LIBS ...] [MAIN core|gui|widgets] [LABELS ...])
#
# One GoogleTest program per library. MAIN picks the application object the
# test main creates (default core). A test program whose MAIN is widgets is
# left out when the build has no widgets, and carries the ctest label
# "widgets" so a run can leave it out as well. Without QORFIRE_TESTS no test
# program is made.
function(qor_add_gtest target)
  if(NOT QORFIRE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN core)
  endif()
  set(labels ${ARG_LABELS})
  if(ARG_MAIN STREQUAL "widgets")
    if(NOT QORFIRE_WIDGETS)
      return()
    endif()
    list(APPEND labels widgets)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} qor_test_main_${ARG_MAIN} GTest::gtest)
  target_compile_definitions(${target} PRIVATE
    QORFIRE_BIN_DIR="${QORFIRE_BIN_DIR}"
    QORFIRE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The timeout only tells a hung test: the sanitizers make the longest
  # end-to-end tests three to five times slower, more on a busy machine.
  if(QORFIRE_SANITIZE)
    set(timeout 900)
  else()
    set(timeout 300)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
  # The labels are set once the discovered tests are known, from a file ctest
  # reads after the one that adds them: passed through PROPERTIES above, a
  # list loses its separators on the way and only the first label would
  # stay, the others read as names of further properties.
  if(labels)
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${labels_file}"
      "if(DEFINED ${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  endif()
endfunction()

# qor_precompile_headers()
#
# Gives every target of three or more source files a precompiled header of
# the Qt, standard and GoogleTest headers its own sources include: parsing
# them is most of a file's compile time, and a small machine's build would
# otherwise read QtWidgets once per file. Each header stands behind
# __has_include, so that one included only in a branch of the preprocessor
# (a module the build leaves out) costs nothing. Called once, after every
# folder has made its targets.
function(qor_precompile_headers)
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(compiled 0)
      set(headers)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
        if(source MATCHES "\\.cpp$")
          math(EXPR compiled "${compiled} + 1")
        endif()
        if(NOT EXISTS ${source} OR NOT source MATCHES "\\.(cpp|h)$")
          continue()
        endif()
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
        foreach(line ${includes})
          string(REGEX REPLACE "^[^<]*<([^>]+)>.*$" "\\1" header "${line}")
          if(header MATCHES "^(Q[A-Za-z]+|Qt[A-Za-z]+/Q[A-Za-z]+|[a-z_]+|gtest/gtest\\.h|gmock/gmock\\.h)$")
            list(APPEND headers ${header})
          endif()
        endforeach()
      endforeach()
      if(compiled LESS 3 OR NOT headers)
        continue()
      endif()
      list(REMOVE_DUPLICATES headers)
      list(SORT headers)
      set(text "// The headers the sources of ${target} include, precompiled once for them.\n")
      foreach(header ${headers})
        string(APPEND text "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
      endforeach()
      set(pch ${CMAKE_BINARY_DIR}/precompiled/${target}.h)
      file(CONFIGURE OUTPUT ${pch} CONTENT "${text}")
      target_precompile_headers(${target} PRIVATE ${pch})
    endforeach()
  endwhile()
endfunction()

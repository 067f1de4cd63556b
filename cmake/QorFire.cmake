# qor_add_gtest(<target> SOURCES ... [LIBS ...] [MAIN core|gui|widgets] [LABELS ...])
#
# One GoogleTest program per library. MAIN picks the application object the
# test main creates (default core). A test program whose MAIN is widgets is
# left out when the build has no widgets, and carries the ctest label
# "widgets" so a run can leave it out as well.
function(qor_add_gtest target)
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
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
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

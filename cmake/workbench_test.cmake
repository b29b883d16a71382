# wb_add_test(name SOURCES... LIBS... [LABELS...]): one GoogleTest executable
# over the libraries it tests, its cases registered with CTest under the
# labels given (with those of its folder, tests/CMakeLists.txt). Tests reach
# their shared fixtures as "tests/...".
include(GoogleTest)
add_library(workbench_test_headers INTERFACE)
wb_folder_headers(workbench_test_headers tests)
function(wb_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} workbench_test_headers GTest::gtest_main)
  set(properties "")
  if(ARG_LABELS)
    set(properties PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
endfunction()

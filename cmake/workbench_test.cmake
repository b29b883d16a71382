# wb_add_test(name SOURCES... LIBS...): one GoogleTest executable over the
# libraries it tests, its cases registered with CTest. Tests reach their
# shared fixtures as "tests/...".
include(GoogleTest)
add_library(workbench_test_headers INTERFACE)
wb_folder_headers(workbench_test_headers tests)
function(wb_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} workbench_test_headers GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

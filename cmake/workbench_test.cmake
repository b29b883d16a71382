# wb_add_test(name SOURCES... [LIBS...]): one GoogleTest executable, its
# cases registered with CTest.
include(GoogleTest)
function(wb_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE workbench_core ${ARG_LIBS} GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

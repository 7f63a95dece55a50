# The document's file on Windows, under Wine: the cases every system shares
# (tests/engine/output_file_test.cpp) and Windows' own (output_test.cpp), with the tests' shared
# helpers for Windows. Included by tests/windows/CMakeLists.txt.
add_executable(piko_windows_output_tests
  ../engine/output_file_test.cpp
  output_test.cpp
  test_support_windows.cpp
)
target_include_directories(piko_windows_output_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/ui/report
  ${PROJECT_SOURCE_DIR}/engine/platform/windows)
target_link_libraries(piko_windows_output_tests PRIVATE
  piko_engine GTest::gtest_main Threads::Threads)
gtest_discover_tests(piko_windows_output_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)

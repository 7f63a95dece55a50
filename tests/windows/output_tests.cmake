# The document's file on Windows, under Wine: the cases every system shares
# (tests/engine/output_file_test.cpp) and Windows' own (output_test.cpp). Included by
# tests/windows/CMakeLists.txt.
add_executable(piko_windows_output_tests
  ../engine/output_file_test.cpp
  output_test.cpp
)
target_link_libraries(piko_windows_output_tests PRIVATE piko_windows_test_support
  GTest::gtest_main)
gtest_discover_tests(piko_windows_output_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)

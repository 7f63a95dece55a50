# The portable build: the parts of the engine that make no system call of their own (the code
# page conversion and the document's syntax) as one static library, and their tests. It is what a
# Windows build is made of until the file system, the output file and the stop requests have a
# Windows side; then the ordinary build takes its place.
find_package(ICU 70 REQUIRED COMPONENTS uc data)
find_package(Threads REQUIRED)

add_library(piko_engine_portable STATIC
  engine/document/cp932.cpp
  engine/document/document_writer.cpp
)
# The document's headers name the file system's error type, from the platform's headers alone.
target_include_directories(piko_engine_portable PUBLIC ${PROJECT_SOURCE_DIR}/engine/document
  ${PROJECT_SOURCE_DIR}/engine/platform)
target_link_libraries(piko_engine_portable PUBLIC ICU::uc ICU::data)
target_compile_features(piko_engine_portable PUBLIC cxx_std_20)
if(WIN32)
  # ICU is linked in statically; its headers would otherwise ask for its DLLs' functions.
  target_compile_definitions(piko_engine_portable PUBLIC U_STATIC_IMPLEMENTATION)
endif()

include(CTest)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  set(PIKO_CP932_TABLE "${PROJECT_SOURCE_DIR}/../shared/data/cp932-microsoft-bestfit.txt"
      CACHE FILEPATH "Microsoft's CP932 table (bestfit format) that the conversion tests check against")

  add_executable(piko_portable_tests
    tests/engine/cp932_test.cpp
    tests/engine/cp932_table_test.cpp
    tests/engine/document_writer_test.cpp
    tests/support/text_lines.cpp
  )
  # The tests' shared header, and the message box interface it names.
  target_include_directories(piko_portable_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/ui/report)
  target_link_libraries(piko_portable_tests PRIVATE piko_engine_portable GTest::gtest_main
    Threads::Threads)
  gtest_discover_tests(piko_portable_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES
      TIMEOUT 120
      ENVIRONMENT "PIKO_CP932_TABLE=${PIKO_CP932_TABLE}")
endif()

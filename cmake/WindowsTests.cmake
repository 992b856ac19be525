# The core's unit tests as a Windows program, for the mingw-w64 cross-build (run under Wine by
# scripts/cross-build-windows). googletest is built from Debian's source package, since the
# host's libgtest is a Linux library; without those sources the tests are skipped with a note.
# The console's unit and end-to-end tests stay Linux-only: they rely on POSIX streams and on
# exact "\n" line ends, which a Windows C runtime writes as "\r\n".
set(QUADREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "googletest sources")
if(NOT EXISTS ${QUADREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "googletest sources not found in ${QUADREL_GTEST_SOURCE_DIR} (Debian package "
                 "'googletest'): the Windows tests are not built")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUADREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(QUADREL_SAMPLES_DIR ${CMAKE_BINARY_DIR}/samples)

# quadrel_test_support comes from tests/support, with the Windows form of the file and process
# helpers and no host tools.

add_executable(quadrel_core_tests
  ${PROJECT_SOURCE_DIR}/tests/unit/core/avc/SarFieldTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/avc/SequenceParameterSetTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/base/LanguageTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/base/MessageCatalogTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/ContainerTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/TransportStreamTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/TsPacketTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/TsProbeSamplesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/TsTablesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/container/WalkerTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/dvd/DiscFolderTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/dvd/DiscNamesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/dvd/IfoLayoutTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/dvd/TitleSetConversionTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/hevc/HevcVideoStreamTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/hevc/SequenceParameterSetTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/io/ByteSourceTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/io/FileTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/io/FolderTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/io/LargeFileTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/io/OpenFailureTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/mpeg/BitFieldsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/mpeg/CodeTablesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/mpeg/HeaderMatcherTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/nal/NalUnitTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/nal/RbspReaderTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/nal/SarTableTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/nal/SpsScannerTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/undo/RestoreTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/undo/SideFilesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/AnalysisSamplesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/AnalysisTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/AnalysisTsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/AvcAnalysisTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/AvcEngineTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/EngineFailureTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/EnginePropertyTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/EngineSamplesTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/EngineTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/EngineTsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/HevcAnalysisTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/HevcEngineTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/OwnFormerByteTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/core/ProbeTest.cpp)
target_link_libraries(quadrel_core_tests PRIVATE quadrel_test_support quadrel_dvd
                                                 GTest::gtest_main quadrel_warnings)
# Tests left to the Linux build, where they run in full:
# - suites named *Samples judge the results with FFmpeg's own tools (ffprobe, ffmpeg), host
#   programs that Wine starts without a handle to wait on; the console smoke test of
#   scripts/cross-build-windows converts the same samples with the Windows program instead.
# A new test that needs the Linux host belongs in a *Samples suite or in this list.
set(QUADREL_WINDOWS_TEST_FILTER "-*Samples*")
# One process for the whole suite: each Wine start costs a fraction of a second.
add_test(NAME quadrel_core_tests
         COMMAND quadrel_core_tests --gtest_filter=${QUADREL_WINDOWS_TEST_FILTER})

# The window model's tests, as the Windows window program runs the model.
add_executable(quadrel_app_tests
  ${PROJECT_SOURCE_DIR}/tests/unit/app/EnglishCatalogTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/FileIntakeTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/LocationsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/ResultTextsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/RowJobTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/RunHooksTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/SettingsTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/app/WindowModelTest.cpp)
target_link_libraries(quadrel_app_tests PRIVATE quadrel_test_support quadrel_app
                                                GTest::gtest_main quadrel_warnings)
add_test(NAME quadrel_app_tests
         COMMAND quadrel_app_tests --gtest_filter=${QUADREL_WINDOWS_TEST_FILTER})

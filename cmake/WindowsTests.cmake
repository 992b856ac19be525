# The core's unit tests as a Windows program, for the mingw-w64 cross-build (run under Wine by
# scripts/cross-build-windows). googletest is built from Debian's source package, since the
# host's libgtest is a Linux library. The console's unit and end-to-end tests stay Linux-only:
# they rely on POSIX streams and on exact "\n" line ends, which a Windows C runtime writes as
# "\r\n".
option(QUADREL_WINDOWS_TESTS "Build the core's unit tests for Windows (cross-build only)" OFF)
if(NOT QUADREL_WINDOWS_TESTS)
  return()
endif()
if(NOT WIN32 OR QUADREL_BUILD_TESTS)
  message(FATAL_ERROR "QUADREL_WINDOWS_TESTS is for a Windows build with QUADREL_BUILD_TESTS=OFF")
endif()

set(QUADREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "googletest sources")
if(NOT EXISTS ${QUADREL_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "googletest sources not found in ${QUADREL_GTEST_SOURCE_DIR} "
                      "(Debian package 'googletest')")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUADREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
set(QUADREL_SAMPLES_DIR ${CMAKE_BINARY_DIR}/samples)

# The shared helpers as on Linux, with the Windows form of the file and process helpers.
file(GLOB QUADREL_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(REMOVE_ITEM QUADREL_SUPPORT_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/TestFilesPosix.cpp)
add_library(quadrel_test_support STATIC ${QUADREL_SUPPORT_SOURCES}
            ${PROJECT_SOURCE_DIR}/tests/support/win32/TestFilesWin32.cpp)
target_include_directories(quadrel_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quadrel_test_support PUBLIC quadrel_core
                                           PRIVATE quadrel_warnings)
# Unix paths: under Wine they resolve on the drive that maps the Unix root.
target_compile_definitions(quadrel_test_support PUBLIC
  QUADREL_SAMPLES_DIR="${QUADREL_SAMPLES_DIR}"
  QUADREL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  QUADREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

file(GLOB QUADREL_CORE_TEST_SOURCES CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/tests/unit/core/*.cpp)
add_executable(quadrel_core_tests ${QUADREL_CORE_TEST_SOURCES})
target_link_libraries(quadrel_core_tests PRIVATE quadrel_test_support GTest::gtest_main
                                                 quadrel_warnings)
# Tests left to the Linux build, where they run in full:
# - suites named *Samples judge the results with FFmpeg's own tools (ffprobe, ffmpeg), host
#   programs that Wine starts without a handle to wait on; the console smoke test of
#   scripts/cross-build-windows converts the same samples with the Windows program instead.
# A new test that needs the Linux host belongs in a *Samples suite or in this list.
set(QUADREL_WINDOWS_TEST_FILTER "-*Samples*")
# One process for the whole suite: each Wine start costs a fraction of a second.
add_test(NAME quadrel_core_tests
         COMMAND quadrel_core_tests --gtest_filter=${QUADREL_WINDOWS_TEST_FILTER})

# Checks of what gets installed and packaged: the man pages format without warnings, the desktop
# entry validates, and the Debian package holds the right files and dependencies.
set(QUADREL_PACKAGING_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(quadrel_with_gui 0)
if(TARGET quadrel)
  set(quadrel_with_gui 1)
endif()

add_test(NAME packaging_man_pages
         COMMAND ${QUADREL_PACKAGING_TESTS}/check-man-pages
                 ${PROJECT_SOURCE_DIR}/docs/quadrelcmd.1 ${PROJECT_SOURCE_DIR}/docs/quadrel.1)
add_test(NAME packaging_desktop_entry
         COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/data/quadrel.desktop)
add_test(NAME packaging_version
         COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${QUADREL_PACKAGING_TESTS}/check-version.cmake)
set_tests_properties(packaging_man_pages packaging_desktop_entry packaging_version
                     PROPERTIES LABELS packaging)

# The package of a sanitizer build would only list the sanitizer runtimes on top; not worth a run.
if(NOT QUADREL_SANITIZE)
  add_test(NAME packaging_deb
           COMMAND ${QUADREL_PACKAGING_TESTS}/check-deb ${CMAKE_BINARY_DIR} ${quadrel_with_gui})
  set_tests_properties(packaging_deb PROPERTIES LABELS packaging TIMEOUT 600)
endif()

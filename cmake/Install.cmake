# What `cmake --install` puts beside the programs on Linux: the man pages (compressed, as Debian
# ships them), the help document, the desktop entry and the icon. The programs' own install()
# rules are in cli/ and gui/. Included at the end of the top CMakeLists.txt, after the targets.
include(GNUInstallDirs)
if(WIN32)
  return()  # a Windows build is copied by hand; it has no desktop integration here
endif()

set(QUADREL_HAS_GUI OFF)
if(TARGET quadrel)
  set(QUADREL_HAS_GUI ON)
endif()

# --- Man pages ---------------------------------------------------------------------------------
set(quadrel_man_pages quadrelcmd)
if(QUADREL_HAS_GUI)
  list(APPEND quadrel_man_pages quadrel)
endif()
set(quadrel_man_outputs)
foreach(page IN LISTS quadrel_man_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  # -n: no name or time stamp in the archive, so the package is the same from build to build.
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c '${source}' > '${output}'"
    DEPENDS ${source}
    COMMENT "Compressing man page ${page}.1"
    VERBATIM)
  list(APPEND quadrel_man_outputs ${output})
endforeach()
add_custom_target(quadrel_man_pages ALL DEPENDS ${quadrel_man_outputs})
install(FILES ${quadrel_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(NOT QUADREL_HAS_GUI)
  return()
endif()

# --- Help document, desktop entry, icon (window program only) ----------------------------------
# Program data, not under share/doc: the help command opens it at run time, and share/doc may be
# left out of an installation. Found as quadrel/help/index.html in the XDG data folders.
install(FILES ${PROJECT_SOURCE_DIR}/docs/help/index.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quadrel/help)
install(FILES ${PROJECT_SOURCE_DIR}/data/quadrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The program's own icon, as the window program draws it; a scalable one when there is one.
set(quadrel_icon_svg ${PROJECT_SOURCE_DIR}/gui/resources/quadrel.svg)
set(quadrel_icon_png ${PROJECT_SOURCE_DIR}/gui/resources/quadrel.png)
if(EXISTS ${quadrel_icon_svg})
  install(FILES ${quadrel_icon_svg}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
elseif(EXISTS ${quadrel_icon_png})
  # The icon theme files PNGs by their size: bytes 16-23 of a PNG are its width and height.
  file(READ ${quadrel_icon_png} quadrel_png_header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${quadrel_png_header}" 0 8 quadrel_png_width)
  string(SUBSTRING "${quadrel_png_header}" 8 8 quadrel_png_height)
  math(EXPR quadrel_png_width "0x${quadrel_png_width}")
  math(EXPR quadrel_png_height "0x${quadrel_png_height}")
  install(FILES ${quadrel_icon_png} DESTINATION
          ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${quadrel_png_width}x${quadrel_png_height}/apps)
else()
  message(WARNING "No icon in gui/resources (quadrel.svg or quadrel.png): none is installed")
endif()

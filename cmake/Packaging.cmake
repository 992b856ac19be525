# A Debian package of the installed files: `cpack -G DEB` in the build tree gives
# quadrel_<version>_<arch>.deb. dpkg-shlibdeps reads the programs' libraries and lists the
# runtime packages they come from (libc, libstdc++, and Qt 6 when the window program is built),
# so no build tools or -dev packages end up among the dependencies.
if(WIN32)
  return()
endif()

set(QUADREL_PACKAGE_MAINTAINER "Quadrel developers <quadrel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quadrel")
set(CPACK_PACKAGE_CONTACT "${QUADREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "change the aspect ratio of MPEG-1/MPEG-2 videos in place, reversibly")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)  # the debug information stays in the build tree

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUADREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; CPack puts the summary above it as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quadrel rewrites the 4-bit aspect ratio code of the video sequence headers
of MPEG-1 and MPEG-2 files (DVD and VideoCD program streams, bare video
streams) in place: one byte per header, so the file keeps its size and
layout. A backup file beside each video records the former code and every
changed position, so the change can be undone.
.
This package holds the console program quadrelcmd and, where it was built,
the window program quadrel (Qt 6).")

include(CPack)

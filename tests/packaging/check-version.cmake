# cmake -DVERSION=<project version> -DSOURCE_DIR=<repository> -P check-version.cmake
# The documents name the version the project() call sets; they are written by hand, so this
# catches one left behind when the version moves.
foreach(document docs/quadrelcmd.1 docs/quadrel.1 docs/help/index.html)
  file(READ ${SOURCE_DIR}/${document} text)
  string(FIND "${text}" "Quadrel ${VERSION}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${document} does not name \"Quadrel ${VERSION}\"")
  endif()
endforeach()

# Writes a file's bytes as a C++ array, for data built into a program:
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAMESPACE=<ns> -DVARIABLE=<name> -P EmbedBytes.cmake
# The header declares `inline constexpr uint8_t VARIABLE[]` in namespace NAMESPACE.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line.
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// The bytes of ${name}, written by cmake/EmbedBytes.cmake at build time.\n"
  "#pragma once\n\n#include <cstdint>\n\nnamespace ${NAMESPACE} {\n"
  "inline constexpr uint8_t ${VARIABLE}[] = {\n    ${bytes}\n};\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

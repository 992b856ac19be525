// File names on Windows: the programs hold every path as UTF-8; the system's W functions take
// UTF-16. Private to the Windows files of core/io/platform.
#pragma once

#include <string>
#include <string_view>

namespace quadrel {

// The UTF-16 form of the UTF-8 `path` for a W function. A path whose full form is too long for
// the system's classic limit (MAX_PATH, less the 12 characters a folder's name must leave) is
// made absolute and given the "\\?\" prefix ("\\?\UNC\" for a share), under which the limit does
// not apply; a shorter one is handed on as it stands, relative or not.
std::wstring WidePath(std::string_view path);

// The UTF-8 form of a UTF-16 text from the system (a name in a folder, a message).
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace quadrel

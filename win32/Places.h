// Where the Windows program finds its settings file, and the language its user reads, from what
// Windows says about the program and the user.
#pragma once

#include <string>

#include "core/base/Language.h"

namespace quadrel::win32 {

// The folder of the program's own file (UTF-8, without a trailing separator).
std::string ProgramFolder();

// QUADREL_SETTINGS_PATH when it is set; else "quadrel.ini" beside the program when its folder
// can be written and is no installation's (under Program Files); else
// "%APPDATA%\quadrel\quadrel.ini".
std::string FindSettingsPath();

// The language variables as on any system; where none is set, the user's interface language.
Language UserLanguage();

}  // namespace quadrel::win32

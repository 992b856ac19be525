// quadrelcmd: parse the command line, run its files, turn the outcome into an exit code.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "cli/ConsoleRun.h"
#include "cli/ConsoleText.h"
#include "cli/Translation.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

int Run(int argc, const char* const* argv) {
  std::setlocale(LC_CTYPE, "");
  quadrel::cli::SelectLanguage(quadrel::cli::UserLanguage());
  quadrel::cli::Console console(stdout, ::isatty(STDOUT_FILENO) == 1);
  quadrel::cli::RunOptions options;
  if (const char* charset = std::getenv(quadrel::cli::kCharsetVariable)) {
    options.charset_variable = charset;
  }
  return quadrel::cli::RunProgram(argc, argv, console, options);
}

}  // namespace

#ifdef _WIN32

// The arguments come as UTF-16, so that a name in any script reaches the program whole (the ANSI
// code page holds only some); the program holds them as UTF-8, as the file layer takes them.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const int length = static_cast<int>(std::wcslen(wide_argv[i]));
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wide_argv[i], length, argument.data(), bytes, nullptr,
                          nullptr);
    }
    arguments.push_back(std::move(argument));
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  return Run(argc, argv.data());
}

#else

int main(int argc, char** argv) {
  return Run(argc, argv);
}

#endif

// quadrelcmd: parse the command line, run one file, turn the outcome into an exit code.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "cli/ConsoleRun.h"
#include "cli/ConsoleText.h"
#include "cli/Translation.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  quadrel::cli::SelectLanguage(quadrel::cli::UserLanguage());
  quadrel::cli::Console console(stdout, ::isatty(STDOUT_FILENO) == 1);
  quadrel::cli::RunOptions options;
  if (const char* charset = std::getenv(quadrel::cli::kCharsetVariable)) {
    options.charset_variable = charset;
  }
  return quadrel::cli::RunProgram(argc, argv, console, options);
}

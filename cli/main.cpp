// quadrelcmd: parse the command line, run one file, turn the outcome into an exit code.
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "cli/ConsoleRun.h"
#include "cli/ConsoleText.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  quadrel::cli::Console console(stdout, ::isatty(STDOUT_FILENO) == 1);
  return quadrel::cli::RunProgram(argc, argv, console, quadrel::cli::RunOptions{});
}

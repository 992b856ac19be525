#include "cli/ConsoleRun.h"

#include "cli/CommandLine.h"
#include "core/LargeFile.h"

namespace quadrel::cli {
namespace {

void PrintBanner(Console& console) {
  console.Print(text::kBannerRule);
  console.Print(text::kBannerLine);
}

void PrintEchoes(Console& console, const CommandLine& line) {
  for (char option : line.echoed) {
    console.Print(option == 'l' ? text::kOptionL : option == 'o' ? text::kOptionO : text::kOptionR);
  }
}

}  // namespace

int RunProgram(int argc, const char* const* argv, Console& console, const RunOptions& options) {
  (void)options;
  PrintBanner(console);
  if (argc <= 1) {
    for (const char* line : text::kUsage) {
      console.Print(line);
    }
    return kExitUsage;
  }
  const CommandLine line =
      ScanArguments(argc, argv, [](const char* path) { return PathExists(path) == 0; });
  PrintEchoes(console, line);
  if (!line.file_found) {
    console.Print(text::kNoFile);
    return kExitNoFile;
  }
  return kExitSuccess;
}

}  // namespace quadrel::cli

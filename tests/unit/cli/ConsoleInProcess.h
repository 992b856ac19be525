// quadrelcmd run in the test's own process (RunProgram on a memory stream), for outcomes the real
// binary cannot reach quickly or at will: injected faults, a terminal, options the platform sets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/ConsoleRun.h"
#include "tests/support/TestFiles.h"

namespace quadrel::cli {

struct Captured {
  int exit_code;
  std::string text;  // UTF-8
};

// The exit code and the bytes written; `options` as given but without waits between opens. A
// `terminal` console writes the terminal's character set (UTF-8 under the tests' locale).
inline std::pair<int, std::string> RunInProcessRaw(std::vector<std::string> args,
                                                   const RunOptions& options = {},
                                                   bool terminal = false) {
  args.insert(args.begin(), "quadrelcmd");
  std::vector<const char*> argv;
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  int exit_code;
  {
    Console console(out, terminal);
    RunOptions quick = options;
    quick.open_wait_ms = 0;
    exit_code = RunProgram(static_cast<int>(argv.size()), argv.data(), console, quick);
  }
  std::fclose(out);
  std::string bytes(buffer, size);
  std::free(buffer);
  return {exit_code, std::move(bytes)};
}

// The exit code and the text of a run whose output is code page 932.
inline Captured RunInProcess(std::vector<std::string> args, const RunOptions& options = {}) {
  auto [exit_code, bytes] = RunInProcessRaw(std::move(args), options);
  return {exit_code, test::FromCp932(bytes)};
}

inline const std::string kBanner =
    "\n-------------------------------------------------\nQuadrel CUI版 v0.51\n";

}  // namespace quadrel::cli

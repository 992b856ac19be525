// The console program's argument scan over arbitrary arguments (the input split at NUL bytes),
// and the aspect number of whatever "-o" text it keeps.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "scripts/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = {"quadrelcmd"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  const auto argc = static_cast<int>(arguments.size());

  // An entry "exists" by a rule of its own bytes, so that any argument can be the file.
  const auto exists = [](const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && (name[n - 1] == 'g' || n % 7 == 3);
  };
  const quadrel::cli::CommandLine line = quadrel::cli::ScanArguments(argc, argv.data(), exists);

  if (line.file_found && !exists(line.file_name.c_str())) {
    quadrel::fuzz::Violation("the file found does not exist");
  }
  if (line.echoed.size() > arguments.size() - 1) {
    quadrel::fuzz::Violation("more options echoed than arguments");
  }
  for (const char letter : line.echoed) {
    if (letter != 'l' && letter != 'o' && letter != 'r') {
      quadrel::fuzz::Violation("an unknown option echoed");
    }
  }
  if (!line.aspect_option.empty()) {
    if (line.aspect_option.rfind("-o", 0) != 0 || line.aspect_option.size() > 255) {
      quadrel::fuzz::Violation("a kept aspect option that is not one");
    }
    // Two signed bytes less '0': the number stays within (-128 - 48) * 11 and (127 - 48) * 11.
    const int number = quadrel::cli::AspectNumber(line.aspect_option);
    if (number < -176 * 11 || number > 79 * 11) {
      quadrel::fuzz::Violation("aspect number out of its range");
    }
  }
  quadrel::cli::AspectNumber(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

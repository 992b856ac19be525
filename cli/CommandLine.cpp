#include "cli/CommandLine.h"

namespace quadrel::cli {
namespace {

// The aspect option text is held in 256 bytes: only its first four bytes are ever used.
constexpr size_t kAspectOptionBytes = 255;

int SignedByte(const std::string& text, size_t index) {
  return index < text.size() ? static_cast<signed char>(text[index]) : 0;
}

}  // namespace

CommandLine ScanArguments(int argc, const char* const* argv,
                          const std::function<bool(const char*)>& exists) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] == '-') {
      const char option = argument.size() > 1 ? argument[1] : '\0';
      if (option == 'l') {
        line.list_mode = true;
        line.echoed.push_back('l');
      } else if (option == 'o') {
        line.aspect_option = argument.substr(0, kAspectOptionBytes);
        line.echoed.push_back('o');
      } else if (option == 'r') {
        line.area_search = true;
        line.echoed.push_back('r');
      }
    }
    if (exists(argv[i])) {
      line.file_name = argument;
      line.file_found = true;
      break;
    }
  }
  return line;
}

int AspectNumber(const std::string& aspect_option) {
  int number = SignedByte(aspect_option, 2) - '0';
  if (aspect_option.size() > 3) {
    number = number * 10 + SignedByte(aspect_option, 3) - '0';
  }
  return number;
}

}  // namespace quadrel::cli

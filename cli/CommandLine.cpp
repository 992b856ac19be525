#include "cli/CommandLine.h"

#include <string_view>

namespace quadrel::cli {
namespace {

// The aspect option text is held in 256 bytes: only its first four bytes are ever used.
constexpr size_t kAspectOptionBytes = 255;

int SignedByte(const std::string& text, size_t index) {
  return index < text.size() ? static_cast<signed char>(text[index]) : 0;
}

constexpr std::string_view kOutputCharset = "--output-charset";
constexpr std::string_view kRestore = "--restore";

// The options taken wherever they stand, also right after "--restore" (which then takes the
// files after them).
bool IsAnywhereOption(std::string_view argument) {
  return argument == "-i" || argument == "--info" || argument == "-R" ||
         argument == "--recursive" || argument == "--json";
}

// The value of a long option that takes one, from "NAME=VALUE" or from the next argument (which
// is then used up); std::nullopt when `argument` is not `name` in either form.
std::optional<std::string> ValueOf(std::string_view name, std::string_view argument, int& index,
                                   int argc, const char* const* argv) {
  if (argument == name) {
    if (index + 1 < argc) {
      return std::string(argv[++index]);
    }
    return std::string();
  }
  if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
    return std::string(argument.substr(name.size() + 1));
  }
  return std::nullopt;
}

}  // namespace

LongOptions ScanLongOptions(int argc, const char* const* argv) {
  LongOptions options;
  if (argc > 0) {
    options.rest.push_back(argv[0]);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-i" || argument == "--info") {
      options.info = true;
      continue;
    }
    if (argument == "-R" || argument == "--recursive") {
      options.recursive = true;
      continue;
    }
    if (argument == "--json") {
      options.json = true;
      continue;
    }
    // "-", "--" and single-dash options are the argument scan's.
    if (argument.size() <= 2 || !argument.starts_with("--")) {
      if (options.restore_path && !argument.starts_with("-")) {
        options.restore_files.emplace_back(argument);
      }
      options.rest.push_back(argv[i]);
      continue;
    }
    if (argument == "--help" || argument == "--version") {
      if (options.query == LongOptions::Query::kNone) {
        options.query =
            argument == "--help" ? LongOptions::Query::kHelp : LongOptions::Query::kVersion;
      }
    } else if (auto charset = ValueOf(kOutputCharset, argument, i, argc, argv)) {
      options.output_charset = std::move(charset);
    } else if (argument == kRestore && i + 1 < argc && IsAnywhereOption(argv[i + 1])) {
      if (!options.restore_path) {
        options.restore_path = std::string();  // the files follow the option after it
      }
    } else if (auto restore = ValueOf(kRestore, argument, i, argc, argv)) {
      options.restore_files.push_back(*restore);
      if (!options.restore_path) {
        options.restore_path = std::move(restore);
      }
    } else if (options.unknown.empty()) {
      options.unknown = std::string(argument);
    }
  }
  return options;
}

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
      line.files.push_back(argument);
      // Options must come before the files: what follows is files.
      for (int k = i + 1; k < argc; ++k) {
        const std::string later = argv[k];
        if (!later.empty() && later[0] == '-' && !exists(argv[k])) {
          line.late_options.push_back(later);
        } else {
          line.files.push_back(later);
        }
      }
      break;
    }
  }
  return line;
}

int AspectNumber(const std::string& aspect_option) {
  // A bare "-o" reads its terminating zero: 0 - '0' is -48, reported as such by the range check.
  int number = SignedByte(aspect_option, 2) - '0';
  if (aspect_option.size() > 3) {
    number = number * 10 + SignedByte(aspect_option, 3) - '0';
  }
  return number;
}

}  // namespace quadrel::cli

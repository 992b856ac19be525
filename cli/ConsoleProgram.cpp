// RunProgram: the command line taken apart, the banner and the option echoes, then the files run
// one after another (ConsoleBatch.h), or the backup files of --restore.
#include <iterator>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConsoleBatch.h"
#include "cli/ConsoleRun.h"
#include "cli/JsonOutput.h"
#include "core/io/File.h"
#include "core/io/Folder.h"

namespace quadrel::cli {
namespace {

void PrintBanner(Console& console) {
  console.Print(text::kBannerRule);
  console.Print(Format(Translate(text::kBannerLine), QUADREL_VERSION));
}

// The usage text without its last line, the "no file name" error.
void PrintUsage(Console& console) {
  for (size_t line = 0; line + 1 < std::size(text::kUsage); ++line) {
    console.Print(text::kUsage[line]);
  }
}

// Switches the console to the character set the option or else the environment names. The line
// that says why, when that name is unusable.
std::optional<std::string> SelectOutputCharset(const LongOptions& longs, const RunOptions& options,
                                               Console& console) {
  if (longs.output_charset) {
    if (longs.output_charset->empty()) {
      return Translate(text::kCharsetMissing);
    }
    if (!console.SelectCharset(*longs.output_charset)) {
      return Format(Translate(text::kUnknownCharset), longs.output_charset->c_str(),
                    "--output-charset");
    }
    return std::nullopt;
  }
  if (!options.charset_variable.empty() && !console.SelectCharset(options.charset_variable)) {
    return Format(Translate(text::kUnknownCharset), options.charset_variable.c_str(),
                  kCharsetVariable);
  }
  return std::nullopt;
}

int PrintQuery(const LongOptions& longs, const RunOptions& options, Console& console) {
  // GNU-style queries come before everything, the banner included, so that tools such as
  // help2man read a clean first line. Nobody compares their bytes, so they follow the locale.
  if (!longs.output_charset && options.charset_variable.empty()) {
    console.SelectCharset(LocaleCharset());
  }
  if (longs.query == LongOptions::Query::kVersion) {
    console.Print(text::kVersionLine);
  } else {
    PrintBanner(console);
    PrintUsage(console);
    console.Print(text::kLongOptions);
    console.Print(text::kFormats);
    console.Print(text::kDiscHelp);
    console.Print(text::kExitCodes);
    console.Print(text::kOpenFailureHelp);
  }
  return kExitSuccess;
}

void PrintEchoes(Console& console, const CommandLine& line) {
  for (char option : line.echoed) {
    console.Print(option == 'l' ? text::kOptionL : option == 'o' ? text::kOptionO : text::kOptionR);
  }
}

// The names with each file argument that holds wildcards and names nothing itself replaced by the
// names it matches (when the run expands them); `expanded` tells whether any was. Options, and a
// pattern that matches nothing, stay as they are.
std::vector<std::string> ExpandWildcards(std::vector<std::string> names, bool expand,
                                         bool& expanded) {
  expanded = false;
  if (!expand) {
    return names;
  }
  std::vector<std::string> out;
  for (std::string& name : names) {
    if (!name.empty() && name[0] != '-' && HasWildcard(name) && !File::NameExists(name)) {
      std::vector<std::string> matches = MatchWildcard(name);
      if (!matches.empty()) {
        expanded = true;
        out.insert(out.end(), matches.begin(), matches.end());
        continue;
      }
    }
    out.push_back(std::move(name));
  }
  return out;
}

// The files --restore names: an empty name only when there is no other.
std::vector<std::string> RestoreNames(const LongOptions& longs) {
  std::vector<std::string> names;
  for (const std::string& name : longs.restore_files) {
    if (!name.empty()) {
      names.push_back(name);
    }
  }
  if (names.empty()) {
    names.emplace_back();
  }
  return names;
}

}  // namespace

int RunProgram(int argc, const char* const* argv, Console& console, const RunOptions& options) {
  const LongOptions longs = ScanLongOptions(argc, argv);
  // Under --json the texts go nowhere: standard output holds JSON objects only.
  Console muted(nullptr, /*terminal=*/false);
  Console& text = longs.json ? muted : console;
  const auto refuse = [&](const char* status, int exit_code, const std::string& words) {
    text.Print(words);
    if (longs.json) {
      console.PrintUtf8(ErrorJson(status, exit_code, Trimmed(words)) + "\n");
    }
    return exit_code;
  };
  if (const std::optional<std::string> wrong = SelectOutputCharset(longs, options, console)) {
    return refuse("bad-charset", kExitNoFile, *wrong);
  }
  if (longs.query != LongOptions::Query::kNone) {
    return PrintQuery(longs, options, console);
  }
  PrintBanner(text);
  if (!longs.unknown.empty()) {
    PrintUsage(text);
    return refuse("unknown-option", kExitNoFile,
                  Format(Translate(text::kUnknownOption), longs.unknown.c_str()));
  }
  BatchOptions batch;
  batch.recursive = longs.recursive;
  batch.json = longs.json;
  if (longs.restore_path) {
    if (longs.info) {
      return refuse("conflict", kExitNoFile, Translate(text::kInfoWithRestore));
    }
    batch.restore = true;
    const std::vector<std::string> names =
        ExpandWildcards(RestoreNames(longs), options.expand_wildcards, batch.expanded);
    return RunBatch(names, RunSettings{}, batch, text, console, options);
  }
  if (longs.rest.size() <= 1) {
    for (size_t line = 0; line + 1 < std::size(text::kUsage); ++line) {
      text.Print(text::kUsage[line]);
    }
    return refuse("usage", kExitUsage, Translate(text::kUsage[std::size(text::kUsage) - 1]));
  }
  std::vector<std::string> arguments =
      ExpandWildcards(std::vector<std::string>(longs.rest.begin() + 1, longs.rest.end()),
                      options.expand_wildcards, batch.expanded);
  std::vector<const char*> scanned{longs.rest.front()};
  for (const std::string& argument : arguments) {
    scanned.push_back(argument.c_str());
  }
  const CommandLine line = ScanArguments(static_cast<int>(scanned.size()), scanned.data(),
                                         [](const char* path) { return File::EntryExists(path); });
  PrintEchoes(text, line);
  if (!line.file_found) {
    return refuse("no-file", kExitNoFile, Translate(text::kNoFile));
  }
  if (line.files.size() > 1) {
    for (const std::string& late : line.late_options) {
      text.Print(Format(Translate(text::kLateOption), late.c_str()));
    }
  }
  RunSettings settings;
  settings.list_mode = line.list_mode;
  settings.area_search = line.area_search;
  settings.aspect_option = line.aspect_option;
  settings.info = longs.info;
  return RunBatch(line.files, settings, batch, text, console, options);
}

}  // namespace quadrel::cli

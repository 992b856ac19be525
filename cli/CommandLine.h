// The console program's argument scan and the aspect number of "-o".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quadrel::cli {

struct CommandLine {
  bool list_mode = false;     // "-l..."
  bool area_search = false;   // "-r..."
  std::string aspect_option;  // the whole last "-o..." argument; empty when none was given
  std::string file_name;      // the first argument that names an existing entry
  bool file_found = false;
  std::vector<char> echoed;  // recognised option letters, in the order they were met
  // The file name and every later argument that does not begin with '-' or names an existing
  // entry, in their order: the files of the run (a later one need not exist).
  std::vector<std::string> files;
  // The later arguments that begin with '-' and name nothing: options given after a file name,
  // which are not applied.
  std::vector<std::string> late_options;
};

// The long options, recognised anywhere on the command line before the argument scan.
struct LongOptions {
  enum class Query { kNone, kHelp, kVersion };
  Query query = Query::kNone;  // the first "--help" or "--version" met
  // "--output-charset=NAME" or "--output-charset NAME"; the last one given counts. A
  // "--output-charset" with nothing after it leaves an empty name.
  std::optional<std::string> output_charset;
  // "--restore=FILE" or "--restore FILE"; the first one given counts, as for the scan's file
  // name. A "--restore" with nothing after it, or with an option of those below right after it
  // ("--restore -R DIR"), leaves an empty name.
  std::optional<std::string> restore_path;
  // Every file to restore, in their order: the value of each "--restore", and each argument after
  // the first "--restore" that does not begin with '-'.
  std::vector<std::string> restore_files;
  // The options taken wherever they stand: "--info" or "-i" (analyse only, change nothing),
  // "--json" (one JSON object per file), "--recursive" or "-R" (the files under a folder).
  bool info = false;
  bool json = false;
  bool recursive = false;
  // The first argument of more than two bytes that begins with "--" and is none of the above
  // (its value included when it has one); empty when there is none.
  std::string unknown;
  // argv[0] and every argument that belongs to none of the long options, in their order: what
  // the argument scan is given.
  std::vector<const char*> rest;
};

LongOptions ScanLongOptions(int argc, const char* const* argv);

// Scans argv[1..argc-1]. An argument starting with '-' is judged by its second character only
// ('l', 'o', 'r'); then every argument, option or not, that names an existing entry (by
// `exists`, which returns true when it does) becomes the file name and ends the option scan.
// The arguments after it are files, or options given too late (see CommandLine).
CommandLine ScanArguments(int argc, const char* const* argv,
                          const std::function<bool(const char*)>& exists);

// The number an "-o" argument carries: its third byte minus '0', and when a fourth byte
// follows, ten times that plus the fourth byte minus '0'. Bytes count as signed, digits or not,
// so a bare "-o" gives -48. Only meaningful for a non-empty option text.
int AspectNumber(const std::string& aspect_option);

}  // namespace quadrel::cli

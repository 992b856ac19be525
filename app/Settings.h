// The window program's settings file "quadrel.ini": a small initialisation-file reader and writer
// that keeps sections and keys in the order they were written, and the five settings the main
// window keeps there. Toolkit-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadrel::app {

// An initialisation file held as its lines: "[section]" headers, each followed by "key=value"
// lines. Section and key names compare without regard to ASCII case and to blanks around them,
// as Windows initialisation files do. Lines the reader does not understand are kept as they are.
class IniFile {
public:
  // Replaces the content with the file's. False when the file cannot be read; the content is
  // then empty.
  bool Load(const std::string& path);
  void Parse(std::string_view text);

  // The key's value as a decimal integer (an optional sign, blanks around it allowed);
  // `fallback` when the section or key is missing, or the value is not such an integer or lies
  // outside the 32-bit range.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const;

  // Sets the key's value where the key stands. A new key goes after the last key of its
  // section; a new section goes at the end.
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

  // The whole text, with the line ends the loaded text used ("\n" for a new one).
  std::string Text() const;

  // Writes the text to `path`, creating the file. False when it cannot be created or written.
  bool Save(const std::string& path) const;

private:
  // Index of the line "[section]"; nullopt when there is none.
  std::optional<size_t> FindSection(std::string_view section) const;
  // Index of the first line of that section that sets `key`; nullopt when there is none.
  std::optional<size_t> FindKey(size_t section_line, std::string_view key) const;

  std::vector<std::string> lines_;
  bool crlf_ = false;
};

// What the main window keeps in the settings file.
struct WindowSettings {
  int32_t top = 0;
  int32_t left = 0;
  int32_t header_search_limit = 256;
  bool keep_update_time = false;  // "fileupdatekeep" is 1
  bool area_search = false;       // "AreaSearchOn" is 1
};

// Reads the five keys: a key that is missing or not an integer takes its default, and the two
// switches are on exactly when their value is 1. nullopt when no file is at `path` (the window
// then keeps its design state).
std::optional<WindowSettings> LoadWindowSettings(const std::string& path);

// Writes the five keys in the order "Top", "Left" in section "position", then
// "HeaderSearchLimit", "fileupdatekeep", "AreaSearchOn" in section "setting", keeping whatever
// else the file holds. Creates the file and its folder when they are missing. False when the
// file cannot be written.
bool SaveWindowSettings(const std::string& path, const WindowSettings& settings);

}  // namespace quadrel::app

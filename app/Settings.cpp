/*
 * Reads and writes the window settings in an ini file that is held as a list of text lines.
 * Lookups parse the lines afresh each time, and a write replaces or inserts a single line, so
 * comments, unknown keys and the order of the file survive a load and save. FindSection gives the
 * header line from which FindKey searches. SaveWindowSettings therefore loads the present file
 * first, changes its own keys and writes the whole text back.
 */
#include "app/Settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/Locations.h"

namespace quadrel::app {
namespace {

constexpr const char* kPositionSection = "position";
constexpr const char* kSettingSection = "setting";

// Returns a view into the caller's text, which must outlive the result.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  // Folds ASCII letters only, independent of the locale; 32 is the distance from 'A' to 'a'.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// The name inside "[name]", or nullopt when the line is no section header.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
    return std::nullopt;
  }
  return Trim(line.substr(1, line.size() - 2));
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Splits at the first '=', so "a = b=c" gives key "a" and value "b=c". Both views point into
// `line`.
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return std::nullopt;
  }
  return KeyValue{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would be read as -5 once the plus sign is gone.
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  // The whole text must be a number that fits: "12x" stops early and "99999999999" is out of
  // range, so both give nullopt.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::string KeyLine(std::string_view key, int32_t value) {
  return std::string(key) + "=" + std::to_string(value);
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  lines_.clear();
  crlf_ = false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(FilePath(path), error)) {
    return false;
  }
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) {
    return false;
  }
  std::string text;
  char chunk[4096];
  // The last read usually comes up short and fails, yet gcount() still counts the bytes it got;
  // without the second test the end of the file would be lost.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    return false;
  }
  Parse(text);
  return true;
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  crlf_ = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line feed; the rest of the text is then consumed at once, since end
    // + 1 would wrap to 0 and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      // One such ending is enough for Text to write every line with CR LF.
      crlf_ = true;
    }
    lines_.emplace_back(line);
  }
}

std::optional<size_t> IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i]);
    if (name && EqualsIgnoringCase(*name, section)) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(size_t section_line, std::string_view key) const {
  // The next header ends the search, so a key of the same name in another section is not found.
  // With repeated keys the first one counts.
  for (size_t i = section_line + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
    const auto pair = SplitKeyValue(lines_[i]);
    if (pair && EqualsIgnoringCase(pair->key, key)) {
      return i;
    }
  }
  return std::nullopt;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t fallback) const {
  const auto section_line = FindSection(section);
  if (!section_line) {
    return fallback;
  }
  const auto key_line = FindKey(*section_line, key);
  if (!key_line) {
    return fallback;
  }
  // FindKey only returns lines that split, so the optional holds a value here. A value that is no
  // integer gives the fallback as well.
  return ParseInteger(SplitKeyValue(lines_[*key_line])->value).value_or(fallback);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  const auto section_line = FindSection(section);
  if (!section_line) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(KeyLine(key, value));
    return;
  }
  if (const auto key_line = FindKey(*section_line, key)) {
    // Keep the key as the file spells it.
    const std::string_view line = lines_[*key_line];
    // The new string is complete before the assignment replaces the one that `line` points into.
    lines_[*key_line] =
        std::string(Trim(line.substr(0, line.find('=')))) + "=" + std::to_string(value);
    return;
  }
  // After the section's last non-blank line, so blank lines before the next section stay there.
  size_t insert_at = *section_line + 1;
  // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, insert_at ends
  // as 2 and the new key goes before the blank line.
  for (size_t i = insert_at; i < lines_.size() && !SectionName(lines_[i]); ++i) {
    if (!Trim(lines_[i]).empty()) {
      insert_at = i + 1;
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), KeyLine(key, value));
}

// Ends every line, including a last one that had no line ending when it was loaded.
std::string IniFile::Text() const {
  const char* line_end = crlf_ ? "\r\n" : "\n";
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += line_end;
  }
  return text;
}

bool IniFile::Save(const std::string& path) const {
  std::ofstream out(FilePath(path), std::ios::binary | std::ios::trunc);
  const std::string text = Text();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so the check below also sees errors that only appear then. A file
  // that did not open fails it too.
  out.close();
  return !out.fail();
}

std::optional<WindowSettings> LoadWindowSettings(const std::string& path) {
  std::error_code error;
  // Lets the caller tell a missing file, nullopt, from one that merely lacks keys.
  if (!std::filesystem::is_regular_file(FilePath(path), error)) {
    return std::nullopt;
  }
  IniFile ini;
  ini.Load(path);  // an unreadable file gives every key its default
  WindowSettings settings;
  settings.top = ini.ReadInteger(kPositionSection, "Top", 0);
  settings.left = ini.ReadInteger(kPositionSection, "Left", 0);
  settings.header_search_limit = ini.ReadInteger(kSettingSection, "HeaderSearchLimit", 256);
  // Only 1 switches it on; any other number counts as off.
  settings.keep_update_time = ini.ReadInteger(kSettingSection, "fileupdatekeep", 0) == 1;
  settings.area_search = ini.ReadInteger(kSettingSection, "AreaSearchOn", 0) == 1;
  return settings;
}

bool SaveWindowSettings(const std::string& path, const WindowSettings& settings) {
  const std::filesystem::path folder = FilePath(path).parent_path();
  std::error_code error;
  if (!folder.empty()) {
    // The error is not looked at: without the folder, Save cannot open the file and returns false.
    std::filesystem::create_directories(folder, error);
  }
  IniFile ini;
  ini.Load(path);  // a missing file starts empty
  ini.WriteInteger(kPositionSection, "Top", settings.top);
  ini.WriteInteger(kPositionSection, "Left", settings.left);
  ini.WriteInteger(kSettingSection, "HeaderSearchLimit", settings.header_search_limit);
  ini.WriteInteger(kSettingSection, "fileupdatekeep", settings.keep_update_time ? 1 : 0);
  ini.WriteInteger(kSettingSection, "AreaSearchOn", settings.area_search ? 1 : 0);
  return ini.Save(path);
}

}  // namespace quadrel::app

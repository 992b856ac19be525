// The strict backup-file reader over arbitrary bytes, against a second, plain reading of the
// same rules: lines end in CR LF or LF, and whatever follows the last line end is left out (a line
// a power loss cut short); the first line is a number 0-255, every further one a position up to
// 2^63 - 1, alone or followed by one blank and a number 0-255 (that position's own byte); a
// number is 1 to 19 decimal digits. What it accepts must also survive the writer: written again
// by BackupFileWriter, it reads back the same, and a line has its second number there only when
// that differs from the first line's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/undo/SideFiles.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace {

using quadrel::BackupFileContents;

std::optional<BackupFileContents> PlainReading(const uint8_t* data, size_t size) {
  // The lines end at the last LF; what follows it is no line.
  size_t end = size;
  while (end > 0 && data[end - 1] != '\n') {
    --end;
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < end; ++i) {
    if (data[i] == '\r') {
      if (data[i + 1] != '\n') {  // i + 1 < end: the byte at end - 1 is an LF
        return std::nullopt;
      }
      continue;  // the LF ends the line
    }
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (lines.empty()) {
    return std::nullopt;
  }
  const auto number = [](const std::string& text, unsigned long long max) {
    std::optional<unsigned long long> value;
    if (!text.empty() && text.size() <= 19 &&
        text.find_first_not_of("0123456789") == std::string::npos && std::stoull(text) <= max) {
      value = std::stoull(text);
    }
    return value;
  };
  BackupFileContents contents;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& text = lines[k];
    if (k == 0) {
      const auto value = number(text, 255);
      if (!value) {
        return std::nullopt;
      }
      contents.former_byte = static_cast<uint8_t>(*value);
      continue;
    }
    std::string position_text = text;
    std::optional<unsigned long long> own = contents.former_byte;
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) {
      position_text = text.substr(0, blank);
      own = number(text.substr(blank + 1), 255);
    }
    const auto position = number(position_text, static_cast<unsigned long long>(INT64_MAX));
    if (!position || !own) {
      return std::nullopt;
    }
    contents.positions.push_back(*position);
    contents.former_bytes.push_back(static_cast<uint8_t>(*own));
  }
  return contents;
}

bool Same(const std::optional<BackupFileContents>& a, const std::optional<BackupFileContents>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  return !a || (a->former_byte == b->former_byte && a->positions == b->positions &&
                a->former_bytes == b->former_bytes);
}

// The text BackupFileWriter gives `contents`: a second number only where the first line's byte
// would not do.
std::string WrittenForm(const BackupFileContents& contents) {
  std::string text = std::to_string(contents.former_byte) + "\r\n";
  for (size_t k = 0; k < contents.positions.size(); ++k) {
    text += std::to_string(contents.positions[k]);
    if (contents.former_bytes[k] != contents.former_byte) {
      text += " " + std::to_string(contents.former_bytes[k]);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quadrel::fuzz::Workspace workspace;
  static const std::string path = workspace.File("clip.ini");
  static const std::string again = workspace.File("again.ini");
  quadrel::fuzz::WriteBytes(path, data, size);
  const std::optional<BackupFileContents> read = quadrel::ReadBackupFile(path);
  if (!Same(read, PlainReading(data, size))) {
    quadrel::fuzz::Violation(read ? "accepted a file the rules refuse"
                                  : "refused a file the rules accept");
  }
  if (read && read->field_masks != std::vector<uint8_t>(read->positions.size(),
                                                        quadrel::kSequenceHeaderAspectField)) {
    quadrel::fuzz::Violation("a position's field is not the aspect code's");
  }
  if (read && !read->positions.empty()) {
    quadrel::BackupFileWriter writer;
    bool written = writer.Create(again, read->former_byte);
    for (size_t k = 0; k < read->positions.size(); ++k) {
      writer.AppendPosition(read->positions[k], read->former_bytes[k]);
    }
    written = written && writer.Commit() == read->positions.size();
    written = written && writer.Finish();
    if (!written || !Same(quadrel::ReadBackupFile(again), read)) {
      quadrel::fuzz::Violation("written again, the backup file reads back otherwise");
    }
    const std::string form = WrittenForm(*read);
    if (quadrel::fuzz::ReadBytes(again) != std::vector<uint8_t>(form.begin(), form.end())) {
      quadrel::fuzz::Violation("written again, a line's second number is not where it differs");
    }
  }
  return 0;
}

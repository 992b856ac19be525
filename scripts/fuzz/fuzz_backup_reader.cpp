// The strict backup-file reader over arbitrary bytes, against a second, plain reading of the
// same rules: lines end in CR LF or LF (the last one may lack it); the first line is a number
// 0-255, every further one a position up to 2^63 - 1; a line is 1 to 19 decimal digits. What it
// accepts must also survive the writer: written again by BackupFileWriter, it reads back the same.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/SideFiles.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace {

using quadrel::BackupFileContents;

std::optional<BackupFileContents> PlainReading(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r') {
      if (i + 1 >= size || data[i + 1] != '\n') {
        return std::nullopt;
      }
      continue;  // the LF ends the line
    }
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line.push_back(static_cast<char>(data[i]));
      open = true;
    }
  }
  if (open) {
    lines.push_back(line);
  }
  if (lines.empty()) {
    return std::nullopt;
  }
  BackupFileContents contents;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& text = lines[k];
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (k == 0) {
      if (value > 255) {
        return std::nullopt;
      }
      contents.former_byte = static_cast<uint8_t>(value);
    } else {
      if (value > static_cast<unsigned long long>(INT64_MAX)) {
        return std::nullopt;
      }
      contents.positions.push_back(value);
    }
  }
  return contents;
}

bool Same(const std::optional<BackupFileContents>& a, const std::optional<BackupFileContents>& b) {
  if (a.has_value() != b.has_value()) {
    return false;
  }
  return !a || (a->former_byte == b->former_byte && a->positions == b->positions);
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
  if (read && !read->positions.empty()) {
    quadrel::BackupFileWriter writer;
    bool written = writer.Create(again, read->former_byte);
    for (const uint64_t position : read->positions) {
      written = written && writer.AppendPosition(position);
    }
    written = written && writer.Finish();
    if (!written || !Same(quadrel::ReadBackupFile(again), read)) {
      quadrel::fuzz::Violation("written again, the backup file reads back otherwise");
    }
  }
  return 0;
}

#include "core/undo/SideFiles.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/undo/ExistingBackupFile.h"

namespace quadrel {
namespace {

constexpr uint64_t kMaxPosition = static_cast<uint64_t>(INT64_MAX);
// The longest line the reader takes in: three numbers of at most 19 digits and two blanks. The
// numbers themselves are checked by ParseDecimal.
constexpr size_t kMaxLineBytes = 59;

#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

bool WriteAll(File& file, const std::string& text) {
  return file.Append(text.data(), static_cast<uint32_t>(text.size()));
}

// What ParseDecimal gives for text that is no number in range. A plain number rather than an
// empty optional: each field then holds a value whichever way the optimiser orders the tests of
// a line's fields, so none of them reads storage that was never written.
constexpr uint64_t kNotANumber = UINT64_MAX;

// Parses a line of decimal digits no greater than `max` (below kNotANumber); kNotANumber when it
// is anything else.
uint64_t ParseDecimal(std::string_view line, uint64_t max) {
  if (line.empty() || line.size() > 19) {
    return kNotANumber;
  }
  uint64_t value = 0;
  for (const char c : line) {
    if (c < '0' || c > '9') {
      return kNotANumber;
    }
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max ? value : kNotANumber;
}

}  // namespace

std::optional<std::string> BuildSideFilePath(const std::string& video_path) {
  if (video_path.empty() || video_path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const size_t separator = video_path.find_last_of(kPathSeparators);
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
#ifdef _WIN32
  if (name_start == 0 && video_path.size() >= 2 && video_path[1] == ':') {
    name_start = 2;  // "D:clip.mpg": a drive without a directory
  }
#endif
  if (name_start == video_path.size()) {
    return std::nullopt;  // no file name: a folder
  }
  const size_t dot = video_path.rfind('.');
  const size_t end = dot != std::string::npos && dot >= name_start ? dot : video_path.size();
  if (end == 0) {
    return std::nullopt;  // ".ext" alone would name a side file in the working folder
  }
  return video_path.substr(0, end);
}

// --- BackupFileWriter ---------------------------------------------------------------------------

namespace {

// Whether the file at `path` reads as a backup file's temporary file: digits, blanks, CR and LF
// only, and not larger than the lines of one first commit could make it. Zero bytes count too: a
// power loss before the file's sync may leave zeros where its writes never landed.
bool LooksLikeBackupTemp(const std::string& path) {
  constexpr uint64_t kLargestTemp = 1 << 20;
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return false;
  }
  bool plain = file->size() <= kLargestTemp;
  char chunk[4096];
  for (uint64_t at = 0; plain && at < file->size();) {
    const uint32_t n = file->ReadAt(at, chunk, sizeof chunk);
    if (n == 0) {
      plain = false;
      break;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if ((c < '0' || c > '9') && c != ' ' && c != '\r' && c != '\n' && c != '\0') {
        plain = false;
        break;
      }
    }
    at += n;
  }
  return plain;
}

}  // namespace

bool RemoveLeftoverBackupTemp(const std::string& path) {
  const std::string temp = path + kBackupTempSuffix;
  if (!File::NameExists(temp)) {
    return true;
  }
  return LooksLikeBackupTemp(temp) && File::Remove(temp);
}

BackupFileWriter::~BackupFileWriter() {
  Finish();
}

bool BackupFileWriter::Create(const std::string& path, uint8_t former_byte) {
  if (open_) {
    return false;
  }
  const std::string temp = path + kBackupTempSuffix;
  if (File::NameExists(temp) && !LooksLikeBackupTemp(temp)) {
    return false;  // someone else's file: never replaced
  }
  auto created = File::Create(temp);
  if (!created) {
    return false;
  }
  file_ = std::move(*created);
  Begin(path, former_byte, /*appending=*/false);
  temp_path_ = temp;
  const std::string line = std::to_string(former_byte) + kSideFileLineEnd;
  const auto count = static_cast<uint32_t>(line.size());
  if (!file_.WriteAt(0, line.data(), count)) {
    Finish();  // no positions: closed and removed
    return false;
  }
  length_ = count;
  return true;
}

bool BackupFileWriter::Continue(const ExistingBackupFile& existing) {
  if (open_) {
    return false;
  }
  file_ = File();
  Begin(existing.path(), existing.first_byte(), /*appending=*/true);
  length_ = existing.length();
  held_ = existing.held();
  return true;
}

void BackupFileWriter::Begin(const std::string& path, uint8_t first_byte, bool appending) {
  path_ = path;
  temp_path_.clear();
  first_byte_ = first_byte;
  open_ = true;
  appending_ = appending;
  published_ = appending;  // a file gone on with is under its own name already
  removed_ = false;
  broken_ = false;
  positions_ = 0;
  length_ = 0;
  held_.clear();
  queued_.clear();
  queued_count_ = 0;
}

bool BackupFileWriter::OpenForAppending() {
  auto opened = File::Open(path_, AccessMode::kReadWrite);
  if (!opened) {
    return false;
  }
  file_ = std::move(*opened);
  // A file cut shorter since it was checked would take the lines past its end, after zeros.
  if (file_.size() < length_) {
    return false;
  }
  // The torn line goes before anything is appended, and for good: a line appended over it and
  // shorter than it would leave its rest after the new line end.
  return file_.size() == length_ || (file_.Truncate(length_) && file_.Sync());
}

void BackupFileWriter::AppendPosition(uint64_t position, uint8_t former_byte,
                                      std::optional<uint8_t> field_mask) {
  // The second field only where the first line's byte would not give this header back, so a
  // file whose headers all carried the same code keeps one number per line.
  queued_ += std::to_string(position);
  if (field_mask) {
    queued_ += ' ';
    queued_ += std::to_string(former_byte);
    queued_ += ' ';
    queued_ += std::to_string(*field_mask);
  } else if (former_byte != first_byte_) {
    queued_ += ' ';
    queued_ += std::to_string(former_byte);
  }
  queued_ += kSideFileLineEnd;
  ++queued_count_;
}

bool BackupFileWriter::Append(const FieldChange& change, std::optional<uint8_t> implied_mask) {
  if (Holds(change.position)) {
    return false;
  }
  if (implied_mask && change.mask == *implied_mask) {
    AppendPosition(change.position, change.former);
  } else {
    AppendPosition(change.position, change.former, change.mask);
  }
  return true;
}

bool BackupFileWriter::Holds(uint64_t position) const {
  return std::binary_search(held_.begin(), held_.end(), position);
}

size_t BackupFileWriter::KeepWholeLines(const std::string& lines, uint32_t written) {
  const size_t line_end_bytes = std::strlen(kSideFileLineEnd);
  size_t whole_bytes = 0;
  size_t whole_lines = 0;
  for (size_t at = 0;;) {
    const size_t end = lines.find(kSideFileLineEnd, at);
    if (end == std::string::npos || end + line_end_bytes > written) {
      break;
    }
    at = end + line_end_bytes;
    whole_bytes = at;
    ++whole_lines;
  }
  // A torn line would read as another, smaller position: cut it off again.
  if (whole_bytes < written && !file_.Truncate(length_ + whole_bytes)) {
    return 0;
  }
  length_ += whole_bytes;
  return whole_lines;
}

BackupFileWriter::Lines BackupFileWriter::TakeQueued() {
  Lines lines{std::move(queued_), queued_count_};
  queued_.clear();
  queued_count_ = 0;
  return lines;
}

size_t BackupFileWriter::Commit(Lines lines) {
  if (!open_ || broken_ || lines.count == 0) {
    return 0;
  }
  if (appending_ && !file_.is_open() && !OpenForAppending()) {
    broken_ = true;
    return 0;
  }
  const auto bytes = static_cast<uint32_t>(lines.text.size());
  const uint32_t written = file_.WriteCountedAt(length_, lines.text.data(), bytes);
  size_t kept = lines.count;
  if (written == bytes) {
    length_ += bytes;
  } else {
    broken_ = true;
    kept = written == 0 ? 0 : KeepWholeLines(lines.text, written);
    if (kept == 0) {
      return 0;
    }
  }
  if (!file_.Sync() || (!published_ && !Publish())) {
    broken_ = true;
    return 0;
  }
  positions_ += kept;
  return kept;
}

bool BackupFileWriter::Publish() {
  // The temporary file holds the first line and positions, on the storage device: give it its
  // own name, and put the new name on the device too before any byte it guards changes.
  if (!File::Rename(temp_path_, path_)) {
    return false;
  }
  published_ = true;
  return File::SyncFolderOf(path_);
}

bool BackupFileWriter::Finish() {
  if (!open_) {
    return true;
  }
  open_ = false;
  queued_.clear();
  queued_count_ = 0;
  file_.Close();
  if (positions_ == 0 && !published_) {
    removed_ = File::Remove(temp_path_);
    return removed_;
  }
  return true;
}

// --- ReadBackupFile -----------------------------------------------------------------------------

Expected<BackupFileContents, BackupReadError> ReadBackupRecord(const std::string& path) {
  auto file = File::Open(path, AccessMode::kRead);
  if (!file) {
    return MakeUnexpected(BackupReadError::kUnreadable);
  }
  BackupFileContents contents;
  std::string line;
  bool first = true;
  bool bad = false;
  bool after_cr = false;  // the byte before was a CR; only LF may follow
  bool line_bad = false;  // the line so far cannot parse (a stray CR, too long)
  const auto end_line = [&]() {
    if (line_bad) {
      bad = true;
    } else if (first) {
      const uint64_t value = ParseDecimal(line, 255);
      if (value != kNotANumber) {
        contents.former_byte = static_cast<uint8_t>(value);
        first = false;
      } else {
        bad = true;
      }
    } else {
      // "position", "position byte" or "position byte mask": one blank between two fields, and
      // digits on both sides of each.
      const std::string_view text = line;
      const size_t blank = text.find(' ');
      const size_t second_blank =
          blank == std::string_view::npos ? blank : text.find(' ', blank + 1);
      const uint64_t position = ParseDecimal(text.substr(0, blank), kMaxPosition);
      const uint64_t byte =
          blank == std::string_view::npos
              ? contents.former_byte
              : ParseDecimal(text.substr(blank + 1, second_blank - blank - 1), 255);
      const uint64_t mask = second_blank == std::string_view::npos
                                ? kSequenceHeaderAspectField
                                : ParseDecimal(text.substr(second_blank + 1), 255);
      if (position != kNotANumber && byte != kNotANumber && mask != kNotANumber && mask != 0) {
        contents.positions.push_back(position);
        contents.former_bytes.push_back(static_cast<uint8_t>(byte));
        contents.field_masks.push_back(static_cast<uint8_t>(mask));
      } else {
        bad = true;
      }
    }
    line.clear();
    line_bad = false;
  };

  char chunk[65536];
  uint64_t total = 0;
  while (!bad) {
    const uint32_t n = file->ReadAt(total, chunk, sizeof chunk);
    if (n == 0) {
      break;
    }
    for (uint32_t i = 0; i < n && !bad; ++i) {
      const char c = chunk[i];
      if (after_cr && c != '\n') {
        line_bad = true;  // a CR that does not end the line
      }
      after_cr = false;
      if (c == '\n') {
        end_line();
        contents.length = total + i + 1;
      } else if (c == '\r') {
        after_cr = true;
      } else if (line.size() >= kMaxLineBytes) {
        line_bad = true;  // longer than any line this file holds
      } else {
        line.push_back(c);
      }
    }
    total += n;
  }
  if (bad) {
    return MakeUnexpected(BackupReadError::kMalformed);
  }
  // A short read (the file shrank, or a read error) leaves `total` below the size. What follows
  // the last line end is left out, however it reads: a torn line is judged by nothing.
  if (total != file->size()) {
    return MakeUnexpected(BackupReadError::kUnreadable);
  }
  if (first) {
    return MakeUnexpected(BackupReadError::kMalformed);  // not even a whole first line
  }
  return contents;
}

std::optional<BackupFileContents> ReadBackupFile(const std::string& path) {
  auto contents = ReadBackupRecord(path);
  if (!contents) {
    return std::nullopt;
  }
  return std::move(contents.value());
}

// --- HeaderListWriter ---------------------------------------------------------------------------

HeaderListWriter::~HeaderListWriter() {
  Close();
}

bool HeaderListWriter::Create(const std::string& path, const std::string& video_path,
                              const char* title) {
  if (open_) {
    return false;
  }
  auto created = File::Create(path);
  if (!created) {
    return false;
  }
  file_ = std::move(*created);
  open_ = true;
  failed_ = false;
  block_.reserve(kListBlockBytes + 256);
  return WriteAll(file_, video_path + " " + title + kSideFileLineEnd);
}

bool HeaderListWriter::AppendLine(const std::string& line) {
  if (!open_ || failed_) {
    return false;
  }
  block_ += line;
  block_ += kSideFileLineEnd;
  return block_.size() < kListBlockBytes || WriteBlock();
}

bool HeaderListWriter::WriteBlock() {
  if (!block_.empty() && !WriteAll(file_, block_)) {
    failed_ = true;
  }
  block_.clear();
  return !failed_;
}

bool HeaderListWriter::Close() {
  if (open_) {
    WriteBlock();
    open_ = false;
    file_.Close();
  }
  return !failed_;
}

}  // namespace quadrel

// Bytes built by a test, written to a file of their own and opened as the conversion opens a
// video: a ByteSource over them, read in small blocks.
#pragma once

#include <optional>
#include <string>

#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "tests/support/TestFiles.h"

namespace quadrel::test {

class OpenedBytes {
public:
  // `name`: the file's name (its extension as a user's file would have it).
  OpenedBytes(const Bytes& bytes, const std::string& name) : path_(dir_.File(name)) {
    WriteFile(path_, bytes);
    file_.emplace(File::Open(path_, AccessMode::kRead).value());
    source_.emplace(*file_, file_->size(), 4096);
    source_->Allocate();
  }
  ByteSource& source() { return *source_; }

private:
  TempDir dir_;
  std::string path_;
  std::optional<File> file_;
  std::optional<ByteSource> source_;
};

}  // namespace quadrel::test

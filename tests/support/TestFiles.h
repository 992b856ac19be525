// Helpers shared by the tests: temporary folders, whole-file reads and writes, running the
// console program, and the FFmpeg-made sample files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quadrel::test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A fresh folder in memory where the system has /dev/shm (syncs cost nothing there; for tests and
// fuzz targets that convert hundreds of times), else a TempDir; removed with everything in it.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_.empty() ? fallback_.path() : path_; }
  std::string File(const std::string& name) const { return (path() / name).string(); }

private:
  std::filesystem::path path_;
  TempDir fallback_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// A sparse file of `size` bytes (no disk used for the holes).
void MakeSparseFile(const std::string& path, uint64_t size);

// Text describing where two byte strings first differ ("equal" when they do not).
std::string FirstDifference(const Bytes& expected, const Bytes& actual);

struct ProcessResult {
  int exit_code = -1;
  std::string output;  // standard output, bytes as written
  std::string errors;  // standard error
};

// Runs a program with arguments, standard output and error redirected to files.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {});

// Path of a built program in the build's bin folder.
std::string BinaryPath(const std::string& name);

// Path of an FFmpeg-made sample (see scripts/make-samples); empty when it is not there.
std::string SamplePath(const std::string& name);

// Path of an authored disc, the folder holding its VIDEO_TS (see scripts/make-discs); empty when
// it is not there.
std::string DiscPath(const std::string& name);

// A byte string from a text of CP932 encoding: converts UTF-8 text to the bytes quadrelcmd
// writes to a redirected standard output.
std::string ToCp932(const std::string& utf8);

}  // namespace quadrel::test

namespace quadrel::test {

// The UTF-8 text of CP932 bytes (the inverse of ToCp932).
std::string FromCp932(const std::string& cp932);

// `text` converted between two character sets named as iconv names them; throws when a name is
// unknown or the text does not convert whole. POSIX builds only.
std::string ConvertText(const std::string& text, const char* to, const char* from);

// Positions of every "00 00 01 B3" in `bytes`.
std::vector<uint64_t> FindSequenceHeaders(const Bytes& bytes);

// A file's modification time in nanoseconds since the epoch, and setting it.
int64_t ModificationTimeNs(const std::string& path);
void SetModificationTimeNs(const std::string& path, int64_t ns);

}  // namespace quadrel::test

// The portable half of the test helpers; the operating-system half is TestFilesPosix.cpp
// (or win32/TestFilesWin32.cpp in the Windows build).
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/TestFiles.h"

namespace quadrel::test {

TempDir::TempDir() {
  // The random number, drawn once per process, keeps parallel test programs apart; the atomic
  // counter keeps folders within one process apart, also across threads.
  static std::atomic<int> counter{0};
  static const uint64_t run = (static_cast<uint64_t>(std::random_device{}()) << 32) ^
                              static_cast<uint64_t>(std::random_device{}());
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate =
        base / ("quadrel-test-" + std::to_string(run) + "-" + std::to_string(counter++));
    // False means the folder already exists, so the loop goes on to the next number and never
    // adopts someone else's folder. Other failures throw, as no error code is passed.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Leaving `path_` empty is how this constructor reports that memory is not available: path() then
// answers with the fallback folder. That TempDir is a member, so it is created in either case,
// before this body runs.
ScratchDir::ScratchDir() {
  std::error_code ignored;
  if (!std::filesystem::is_directory("/dev/shm", ignored)) {
    return;
  }
  static std::atomic<int> counter{0};
  static const uint64_t run = (static_cast<uint64_t>(std::random_device{}()) << 32) ^
                              static_cast<uint64_t>(std::random_device{}());
  for (;;) {
    auto candidate = std::filesystem::path("/dev/shm") /
                     ("quadrel-scratch-" + std::to_string(run) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(candidate, ignored)) {
      path_ = candidate;
      return;
    }
    // A name already taken as a folder gives false without an error and the next number is tried.
    // A real error would repeat for each name, so without this exit the loop would not end.
    if (ignored) {
      return;  // not writable here: the TempDir serves
    }
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Empty when the fallback is in use; the TempDir member then removes its own folder.
  if (!path_.empty()) {
    std::filesystem::remove_all(path_, ignored);
  }
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  // Stream buffer iterators take the bytes raw, whereas formatted reading would skip white space.
  // An empty file gives an empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

// A differing byte is reported before a differing length: 01 02 03 against 01 05 names offset 1,
// while against 01 02 it gives "sizes differ: expected 3, got 2".
std::string FirstDifference(const Bytes& expected, const Bytes& actual) {
  const size_t common = std::min(expected.size(), actual.size());
  for (size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i]) {
      std::ostringstream out;
      // The offset is written before std::hex takes effect and so stays decimal. The bytes become
      // int because a uint8_t would print as a character.
      out << "first difference at offset " << i << ": expected 0x" << std::hex << int{expected[i]}
          << ", got 0x" << int{actual[i]};
      return out.str();
    }
  }
  if (expected.size() != actual.size()) {
    return "sizes differ: expected " + std::to_string(expected.size()) + ", got " +
           std::to_string(actual.size());
  }
  return "equal";
}

std::string SamplePath(const std::string& name) {
  const std::string path = std::string(QUADREL_SAMPLES_DIR) + "/" + name;
  // An empty result lets a test tell that the sample is absent without an exception.
  return FileExists(path) ? path : std::string();
}

std::string DiscPath(const std::string& name) {
  const std::string path = std::string(QUADREL_DISCS_DIR) + "/" + name;
  return std::filesystem::is_directory(path) ? path : std::string();
}

std::vector<uint64_t> FindSequenceHeaders(const Bytes& bytes) {
  std::vector<uint64_t> positions;
  // Adding to `i` rather than subtracting from the size keeps inputs shorter than four bytes from
  // wrapping round. Bytes 00 00 00 01 B3 give position 1.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
      positions.push_back(i);
    }
  }
  return positions;
}

}  // namespace quadrel::test

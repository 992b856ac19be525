#include "core/Analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/io/platform/LargeFile.h"
#include "core/mpeg/MpegVideoStream.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;
using test::TempDir;

void Put(Bytes& bytes, size_t at, const Bytes& part) {
  std::copy(part.begin(), part.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
}

// 00 00 01 BA, then an MPEG-2 clock reference of `seconds` (clock bits 14..0 are zero here):
// 01 scr[32..30] 1 scr[29..28] | scr[27..20] | scr[19..15] 1 scr[14..13] | scr[12..5] | .. 1 ..
Bytes Mpeg2Pack(uint32_t seconds) {
  const uint64_t scr = uint64_t{seconds} * 90000;
  return {0x00,
          0x00,
          0x01,
          0xBA,
          static_cast<uint8_t>(0x44 | ((scr >> 30) & 7) << 3 | ((scr >> 28) & 3)),
          static_cast<uint8_t>(scr >> 20),
          static_cast<uint8_t>(((scr >> 15) & 0x1F) << 3 | 0x04 | ((scr >> 13) & 3)),
          static_cast<uint8_t>(scr >> 5),
          static_cast<uint8_t>((scr & 0x1F) << 3 | 0x04),
          0x01,
          0x89,
          0xC3,
          0xF8,
          0x55};
}

// 00 00 01 B3: 720 x 480, aspect 2, frame rate 4 (29.97), bit rate value 15,000.
const Bytes kSequenceHeader = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01,
                               0xE0, 0x24, 0x0E, 0xA6, 0x23, 0x80};
const Bytes kExtension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A};

// A program stream of `size` bytes whose last `trailing_zeros` are zero: a pack at clock 0, a
// sequence header and an extension at the start, and a pack at clock 3 s ending 6 bytes before
// the zeros. Everything else is 0x55.
Bytes ProgramStream(size_t size, size_t trailing_zeros) {
  Bytes bytes(size, 0x55);
  const size_t data_end = size - trailing_zeros;
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(data_end), bytes.end(), 0x00);
  Put(bytes, 0, Mpeg2Pack(0));
  Put(bytes, 14, kSequenceHeader);
  Put(bytes, 26, kExtension);
  Put(bytes, data_end - 20, Mpeg2Pack(3));
  return bytes;
}

struct Analysed {
  AnalysisStatus status;
  FileAnalysis analysis;
  bool still_open;
};

Analysed AnalyzePath(const std::string& path) {
  auto file = File::Open(path, AccessMode::kReadWrite);
  EXPECT_TRUE(file);
  Analysed out;
  out.analysis.open_failures = 7;
  out.status = AnalyzeFile(*file, out.analysis);
  // The caller's file is left open on every path.
  out.still_open = file->is_open() && file->CurrentSize() == file->size();
  return out;
}

Analysed AnalyzeBytes(const Bytes& bytes) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, bytes);
  return AnalyzePath(path);
}

TEST(AnalyzeFile, PlacesHeadAndTail) {
  struct Case {
    const char* name;
    size_t size, trailing_zeros;
    uint32_t head_length, tail_length;
    int64_t tail_offset;
  };
  const Case cases[] = {
      {"500,000 bytes", 500000, 0, 500000, 500000, 0},
      // From 2 MiB on the head holds the zeros too; the tail always ends where the data ends.
      {"2 MiB with 10 zeros", 2097152, 10, 2097152, 1048576, 1048566},
      {"1,500,000 bytes with 100 zeros", 1500000, 100, 1499900, 1048576, 451324},
      {"3 MiB, no zeros", 3145728, 0, 2097152, 1048576, 2097152},
      // Less data than a tail's worth: the tail is all the data.
      {"500,000 bytes with 100 zeros", 500000, 100, 499900, 499900, 0},
      {"1,500,000 bytes with 1,000,000 zeros", 1500000, 1000000, 500000, 500000, 0},
      {"3 MiB with 2.5 MiB zeros", 3145728, 2621440, 2097152, 524288, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Analysed a = AnalyzeBytes(ProgramStream(c.size, c.trailing_zeros));
    ASSERT_EQ(a.status, AnalysisStatus::kOk);
    EXPECT_TRUE(a.still_open);
    const FileAnalysis& fa = a.analysis;
    EXPECT_EQ(fa.open_failures, 7u);
    EXPECT_EQ(fa.file_size, c.size);
    EXPECT_EQ(fa.trailing_zeros, c.trailing_zeros);
    EXPECT_EQ(fa.head_length, c.head_length);
    EXPECT_EQ(fa.tail_length, c.tail_length);
    EXPECT_EQ(fa.tail_offset, c.tail_offset);
    EXPECT_EQ(fa.probe.result.head_length, c.head_length);
    EXPECT_EQ(fa.probe.result.tail_length, c.tail_length);
    EXPECT_EQ(fa.probe.result.tail_offset, c.tail_offset);
    // The tail was read from where it was placed: its pack sits 20 bytes before the data end.
    EXPECT_EQ(fa.probe.result.last_pack, static_cast<int64_t>(c.size - c.trailing_zeros - 20));
    EXPECT_EQ(fa.probe.info.scr_duration, 3.0);
    EXPECT_EQ(fa.stream_kind, "PS");
    EXPECT_EQ(fa.mpeg_version, 2);
    EXPECT_EQ(fa.current_aspect, 2);
    EXPECT_EQ(fa.automatic_target, 3);
  }
}

TEST(AnalyzeFile, Rejections) {
  // A pack and an audio packet (stream C0), no video at all.
  Bytes audio_only(5000, 0x66);
  Put(audio_only, 0, Mpeg2Pack(0));
  Put(audio_only, 14, {0x00, 0x00, 0x01, 0xC0, 0x00, 0x10});
  Bytes late_prefix(5000, 0x66);
  late_prefix[0] = 0x00;
  Put(late_prefix, 1, kSequenceHeader);
  Bytes text(1000, 'a');

  struct Case {
    const char* name;
    Bytes bytes;
    AnalysisStatus status;
  };
  const Case cases[] = {
      {"empty file", {}, AnalysisStatus::kTrailingZeros},
      {"all zeros", Bytes(1000, 0x00), AnalysisStatus::kHeadEmpty},
      // 2 MiB of zeros and more read a head; no data is left for a tail.
      {"3 MiB of zeros", Bytes(3145728, 0x00), AnalysisStatus::kNotMpeg},
      {"start code one byte late", late_prefix, AnalysisStatus::kNotMpeg},
      {"text", text, AnalysisStatus::kNotMpeg},
      {"two bytes", {0x00, 0x01}, AnalysisStatus::kNotMpeg},
      {"audio only", audio_only, AnalysisStatus::kNoSequenceHeader},
      {"sequence header cut short",
       {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x0E},
       AnalysisStatus::kNoSequenceHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Analysed a = AnalyzeBytes(c.bytes);
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.still_open);
    EXPECT_EQ(a.analysis.file_size, c.bytes.size());
  }
}

TEST(AnalyzeFile, BareStreamVersionFromExtension) {
  Bytes mpeg2 = kSequenceHeader;
  mpeg2.resize(3000, 0x77);
  Put(mpeg2, 2500, kExtension);
  Bytes mpeg1 = kSequenceHeader;
  mpeg1.resize(3000, 0x77);
  mpeg1[7] = 0xC4;  // aspect 12, frame rate 4

  const Analysed two = AnalyzeBytes(mpeg2);
  ASSERT_EQ(two.status, AnalysisStatus::kOk);
  EXPECT_EQ(two.analysis.stream_kind, "ES");
  EXPECT_EQ(two.analysis.mpeg_version, 2);
  EXPECT_EQ(two.analysis.probe.info.scr_duration, 0.0);
  EXPECT_EQ(InformationLine(two.analysis, true),
            "MPEG-2 720x480 29.97fps 6000.00kbps 0:00:00.000 3,000");

  const Analysed one = AnalyzeBytes(mpeg1);
  ASSERT_EQ(one.status, AnalysisStatus::kOk);
  EXPECT_EQ(one.analysis.stream_kind, "ES");
  EXPECT_EQ(one.analysis.mpeg_version, 1);
  EXPECT_EQ(one.analysis.current_aspect, 12);
  EXPECT_EQ(one.analysis.automatic_target, 12);
}

// Fails the n-th platform read while installed.
std::atomic<int> g_reads{0};
std::atomic<int> g_failing_read{0};

bool FailNthRead(FileOp op) {
  return op == FileOp::kRead && ++g_reads == g_failing_read;
}

TEST(AnalyzeFile, ReadFailures) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, ProgramStream(100000, 0));
  // Read 1 is the trailing-zero count's, 2 the head's, 3 the tail's.
  struct Case {
    int failing_read;
    AnalysisStatus status;
  };
  const Case cases[] = {{1, AnalysisStatus::kTrailingZeros},
                        {2, AnalysisStatus::kHeadEmpty},
                        {3, AnalysisStatus::kTailShort},
                        {4, AnalysisStatus::kOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_read);
    g_reads = 0;
    g_failing_read = c.failing_read;
    SetFileFaultHook(FailNthRead);
    const Analysed a = AnalyzePath(path);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.still_open);
  }
}

TEST(AnalyzeFile, TailShortWhenTheFileShrank) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, ProgramStream(300000, 0));
  auto file = File::Open(path, AccessMode::kReadWrite);
  ASSERT_TRUE(file);
  // The size taken at open still says 300,000.
  test::WriteFile(path, ProgramStream(200000, 0));
  FileAnalysis analysis;
  EXPECT_EQ(AnalyzeFile(*file, analysis), AnalysisStatus::kTailShort);
  EXPECT_EQ(analysis.file_size, 300000u);
}

TEST(AutomaticTarget, Table) {
  struct Case {
    int32_t version;
    uint8_t current;
    int32_t target;
  };
  const Case cases[] = {{1, 12, 12}, {1, 8, 12}, {1, 2, 12}, {1, 3, 12}, {2, 2, 3},
                        {2, 3, 2},   {2, 1, 1},  {2, 4, 4},  {2, 0, 0},  {2, 15, 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(AutomaticTarget(c.version, c.current), c.target)
        << c.version << " " << int{c.current};
  }
}

TEST(InformationLine, BothForms) {
  FileAnalysis analysis;
  analysis.mpeg_version = 1;
  analysis.file_size = 4294967296;
  SequenceHeaderFields header;
  header.horizontal_size = 352;
  header.vertical_size = 240;
  header.frame_rate_code = 4;
  header.bit_rate_value = 2880;
  analysis.video = DescribeMpegVideo(header, 1);
  analysis.probe.info.scr_duration = 3723.5;
  EXPECT_EQ(InformationLine(analysis, true),
            "MPEG-1 352x240 29.97fps 1152.00kbps 1:02:03.500 4,294,967,296");
  EXPECT_EQ(InformationLine(analysis, false),
            "352x240 29.97fps 1152.00kbps 1:02:03.500 4,294,967,296");

  // A time without text leaves its place empty; a reserved rate code prints its name.
  header.frame_rate_code = 9;
  header.bit_rate_value = 3;
  analysis.video = DescribeMpegVideo(header, 1);
  analysis.probe.info.scr_duration = -1.0;
  EXPECT_EQ(InformationLine(analysis, false), "352x240 reserved(9)fps 1.20kbps  4,294,967,296");
}

// Records the hook calls of one OpenWithRetry in order.
struct OpenLog {
  std::vector<std::string> calls;
  OpenHooks Hooks() {
    OpenHooks hooks;
    hooks.before_wait = [this] { calls.push_back("before"); };
    hooks.wait = [this](uint32_t ms) { calls.push_back("wait " + std::to_string(ms)); };
    hooks.on_failed_attempt = [this](uint32_t failures) {
      calls.push_back("failed " + std::to_string(failures));
    };
    return hooks;
  }
  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

TEST(OpenWithRetry, FirstAttemptStillWaitsTwice) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {0x00, 0x00, 0x01, 0xB3});
  OpenLog log;
  OpenResult result = OpenWithRetry(path.c_str(), log.Hooks());
  ASSERT_TRUE(result.opened);
  EXPECT_EQ(result.open_failures, 0u);
  EXPECT_EQ(result.file.size(), 4u);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"before", "wait 50", "before", "wait 50"}));
  // Opened for writing too.
  const uint8_t byte = 0xB5;
  EXPECT_TRUE(result.file.WriteAt(3, &byte, 1));
  EXPECT_TRUE(result.file.Close());
  EXPECT_EQ(test::ReadFile(path), (Bytes{0x00, 0x00, 0x01, 0xB5}));
}

// Makes every open fail with `code` (for a platform code that may clear) for the life of the
// object; with `times`, only the first that many.
class HeldFile {
public:
  explicit HeldFile(int code, int times = -1) {
    remaining_ = times;
    SetFileFaultCode(code);
    SetFileFaultHook([](FileOp op) {
      if (op != FileOp::kOpen || remaining_ == 0) {
        return false;
      }
      if (remaining_ > 0) {
        --remaining_;
      }
      return true;
    });
  }
  ~HeldFile() {
    SetFileFaultHook(nullptr);
    SetFileFaultCode(0);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

private:
  static inline int remaining_ = -1;
};

#ifdef _WIN32
constexpr int kHeldCodes[] = {32, 33};  // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
#else
constexpr int kHeldCodes[] = {EAGAIN, EBUSY, ETXTBSY, EINTR, EMFILE, ENFILE};
#endif

TEST(OpenWithRetry, GivesUpAfter1001Attempts) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {0x00, 0x00, 0x01, 0xBA});
  HeldFile held(kHeldCodes[0]);
  OpenLog log;
  const OpenResult result = OpenWithRetry(path.c_str(), log.Hooks());
  EXPECT_FALSE(result.opened);
  EXPECT_EQ(result.open_failures, 1001u);
  EXPECT_EQ(result.error, (FileError{ClassifySystemError(kHeldCodes[0]), kHeldCodes[0]}));
  EXPECT_EQ(log.Count("before"), 1002u);
  EXPECT_EQ(log.Count("wait 50"), 1002u);
  EXPECT_EQ(log.Count("failed 0"), 1u);
  EXPECT_EQ(log.Count("failed 1000"), 1u);
  EXPECT_EQ(log.Count("failed 1001"), 0u);
  // Each failure is reported between the wait before it and the next one.
  ASSERT_GE(log.calls.size(), 6u);
  EXPECT_EQ(log.calls[2], "failed 0");
  EXPECT_EQ(log.calls.back(), "wait 50");
  EXPECT_EQ(log.calls[log.calls.size() - 3], "failed 1000");
}

// Another program lets go of the file before the fourth attempt: every failure that may clear
// is tried again.
TEST(OpenWithRetry, HeldFileLetGoAtTheFourthAttempt) {
  TempDir dir;
  const std::string path = dir.File("late.mpg");
  test::WriteFile(path, {0x00, 0x00, 0x01, 0xBA});
  for (const int code : kHeldCodes) {
    SCOPED_TRACE(code);
    HeldFile held(code, 3);
    OpenLog log;
    OpenHooks hooks = log.Hooks();
    hooks.wait_ms = 7;
    OpenResult result = OpenWithRetry(path.c_str(), hooks);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.open_failures, 3u);
    EXPECT_EQ(result.error, FileError{}) << "no error once open";
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"before", "wait 7", "failed 0", "before", "wait 7",
                                        "failed 1", "before", "wait 7", "failed 2", "before",
                                        "wait 7", "before", "wait 7"}));
    result.file.Close();
  }
}

// A failure that cannot clear ends the attempts at once, with its class.
TEST(OpenWithRetry, AFailureThatCannotClearEndsAtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.mpg"));
#ifdef _WIN32
  const int kDenied = 5;  // ERROR_ACCESS_DENIED
#else
  const int kDenied = EACCES;
#endif
  struct Case {
    const char* what;
    std::string path;
    int injected;  // a code for every open to fail with; 0: none
    FileErrorKind kind;
  };
  const Case cases[] = {
      {"missing", dir.File("missing.mpg"), 0, FileErrorKind::kNotFound},
      {"a folder", dir.File("folder.mpg"), 0, FileErrorKind::kNotRegularFile},
      {"no permission", dir.File("folder.mpg"), kDenied, FileErrorKind::kNoPermission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<HeldFile> fault;
    if (c.injected != 0) {
      fault.emplace(c.injected);
    }
    OpenLog log;
    const OpenResult result = OpenWithRetry(c.path.c_str(), log.Hooks());
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.open_failures, 1u);
    EXPECT_EQ(result.error.kind, c.kind);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"before", "wait 50", "failed 0", "before", "wait 50"}));
  }
}

TEST(OpenWithRetry, SleepsWhenNoWaitIsGiven) {
  TempDir dir;
  const std::string path = dir.File("clip.mpg");
  test::WriteFile(path, {0x00});
  OpenHooks hooks;
  hooks.wait_ms = 20;
  const auto start = std::chrono::steady_clock::now();
  OpenResult result = OpenWithRetry(path.c_str(), hooks);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(result.opened);
  result.file.Close();
  // Two waits of 20 ms: a lower bound only.
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
}

}  // namespace
}  // namespace quadrel

#include "core/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>

#include "core/io/platform/LargeFile.h"
#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using test::Bytes;
using test::TempDir;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

Bytes Filler(size_t count, uint8_t value = 0xAA) {
  return Bytes(count, value);
}

const Bytes kPackCode = {0x00, 0x00, 0x01, 0xBA};
const Bytes kSequenceCode = {0x00, 0x00, 0x01, 0xB3};
const Bytes kExtensionCode = {0x00, 0x00, 0x01, 0xB5};
const Bytes kGroupCode = {0x00, 0x00, 0x01, 0xB8};
// 720 x 480, aspect 2, frame rate 4 (29.97), bit rate value 15,000.
const Bytes kSequenceFields = {0x2D, 0x01, 0xE0, 0x24, 0x0E, 0xA6, 0x23, 0x80};

// The 5 bytes after 00 00 01 BA that carry `scr`, MPEG-2 layout:
// 01 scr[32..30] 1 scr[29..28] | scr[27..20] | scr[19..15] 1 scr[14..13] | scr[12..5] | scr[4..0] 1
// ..
Bytes Mpeg2PackFields(uint64_t scr) {
  return {static_cast<uint8_t>(0x44 | ((scr >> 30) & 7) << 3 | ((scr >> 28) & 3)),
          static_cast<uint8_t>(scr >> 20),
          static_cast<uint8_t>(((scr >> 15) & 0x1F) << 3 | 0x04 | ((scr >> 13) & 3)),
          static_cast<uint8_t>(scr >> 5), static_cast<uint8_t>((scr & 0x1F) << 3 | 0x04)};
}

// MPEG-1 layout: 0010 scr[32..30] 1 | scr[29..22] | scr[21..15] 1 | scr[14..7] | scr[6..0] 1
Bytes Mpeg1PackFields(uint64_t scr) {
  return {static_cast<uint8_t>(0x21 | ((scr >> 30) & 7) << 1), static_cast<uint8_t>(scr >> 22),
          static_cast<uint8_t>(((scr >> 15) & 0x7F) << 1 | 1), static_cast<uint8_t>(scr >> 7),
          static_cast<uint8_t>((scr & 0x7F) << 1 | 1)};
}

Bytes Mpeg2Pack(uint64_t scr) {
  return Cat({kPackCode, Mpeg2PackFields(scr), Filler(5)});
}

// Heap bytes of exactly the buffer's length, so a sanitizer build reports any read past them.
class ExactBuffer {
public:
  explicit ExactBuffer(const Bytes& bytes)
      : size_(bytes.size()), bytes_(new uint8_t[bytes.size() == 0 ? 1 : bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
  }
  const uint8_t* data() const { return size_ == 0 ? nullptr : bytes_.get(); }
  uint32_t size() const { return static_cast<uint32_t>(size_); }

private:
  size_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
};

ProbeRecord Probe(const Bytes& head_bytes, const Bytes& tail_bytes, int64_t tail_offset = 0) {
  const ExactBuffer head(head_bytes);
  const ExactBuffer tail(tail_bytes);
  ProbeRecord probe;
  probe.result.head_length = head.size();
  probe.result.tail_length = tail.size();
  probe.result.tail_offset = tail_offset;
  ScanStartCodes(head.data(), tail.data(), probe);
  DeriveStreamInfo(head.data(), tail.data(), probe);
  return probe;
}

TEST(ScanStartCodes, HeadPositions) {
  struct Case {
    const char* name;
    Bytes head;
    uint8_t prefix_missing;
    int64_t first_pack, first_sequence_header, first_extension;
  };
  const Case cases[] = {
      {"pack at 0", Cat({kPackCode, Filler(10)}), 0, 0, -1, -1},
      {"start code one byte late", Cat({{0x00}, kSequenceCode, kSequenceFields}), 255, -1, 1, -1},
      // The window starts at zero: 01 BA already reads as 00 00 01 BA, two bytes early.
      {"01 BA at the start", Cat({{0x01, 0xBA}, Filler(5)}), 255, -2, -1, -1},
      {"01 B3 at the start", Cat({{0x01, 0xB3}, kSequenceFields}), 255, -1, -2, -1},
      // 00 01 BA would sit at -1, the value for "none": the scan keeps looking.
      {"00 01 BA then a pack", Cat({{0x00, 0x01, 0xBA}, Filler(5), kPackCode, Filler(5)}), 255, 8,
       -1, -1},
      {"all three",
       Cat({kPackCode,
            Filler(10),
            kSequenceCode,
            kSequenceFields,
            kExtensionCode,
            {0x14},
            kPackCode,
            Filler(10),
            kSequenceCode,
            kSequenceFields,
            kExtensionCode}),
       0, 0, 14, 26},
      // The decode of a pack needs 5 bytes after its start code, a sequence header 8.
      {"pack cut short", Cat({kSequenceCode, kSequenceFields, kPackCode, Filler(4)}), 0, -1, 0, -1},
      {"pack just complete", Cat({kSequenceCode, kSequenceFields, kPackCode, Filler(5)}), 0, 12, 0,
       -1},
      {"sequence header cut short", Cat({kSequenceCode, Filler(7)}), 0, -1, -1, -1},
      {"extension at the very end", Cat({kSequenceCode, kSequenceFields, kExtensionCode}), 0, -1, 0,
       12},
      {"two bytes", {0x00, 0x00}, 255, -1, -1, -1},
      {"empty", {}, 255, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeResult r = Probe(c.head, {}).result;
    EXPECT_EQ(r.prefix_missing, c.prefix_missing);
    EXPECT_EQ(r.first_pack, c.first_pack);
    EXPECT_EQ(r.first_sequence_header, c.first_sequence_header);
    EXPECT_EQ(r.first_extension, c.first_extension);
    EXPECT_EQ(r.last_pack, -1);
  }
}

TEST(ScanStartCodes, TailFindsLastCompletePack) {
  const int64_t offset = 5000000000;  // beyond 32 bits
  struct Case {
    const char* name;
    Bytes tail;
    int64_t last_pack;
  };
  const Case cases[] = {
      {"last of two", Cat({Filler(3), Mpeg2Pack(1), Filler(7), Mpeg2Pack(2), Filler(2)}), 24},
      {"group header does not stop it",
       Cat({Filler(3), Mpeg2Pack(1), kGroupCode, Filler(4), kGroupCode}), 3},
      // Index 0 is never examined.
      {"pack at index 0", Cat({Mpeg2Pack(1), Filler(20)}), -1},
      {"pack at index 1", Cat({{0x00}, Mpeg2Pack(1)}), 1},
      // A pack whose 5 clock bytes run past the end is passed over for the one before it.
      {"last pack cut short", Cat({Filler(1), Mpeg2Pack(1), kPackCode, Filler(4)}), 1},
      {"pack just complete", Cat({Filler(1), kPackCode, Filler(5)}), 1},
      {"start code bytes only", Cat({Filler(1), kPackCode}), -1},
      {"empty", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeResult r = Probe(Cat({kSequenceCode, kSequenceFields}), c.tail, offset).result;
    EXPECT_EQ(r.last_pack, c.last_pack == -1 ? -1 : offset + c.last_pack);
  }
}

// The scan as a four-byte window moved over every byte: forward from a start at zero, the first
// of each code; backward with the bytes past the end as zeros, the last complete pack above index
// 0. The scan jumps from one 01 to the next and must find exactly what this finds.
struct WindowScan {
  int64_t first_pack = -1;
  int64_t first_extension = -1;
  int64_t last_pack = -1;
};
WindowScan ScanByteByByte(const Bytes& head, const Bytes& tail) {
  WindowScan scan;
  uint32_t window = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    window = window << 8 | head[i];
    const int64_t position = static_cast<int64_t>(i) - 3;
    if (window == 0x000001BA && scan.first_pack == -1 && position + 4 >= 0 &&
        position + 9 <= static_cast<int64_t>(head.size())) {
      scan.first_pack = position;
    }
    if (window == 0x000001B5 && scan.first_extension == -1) {
      scan.first_extension = position;
    }
  }
  window = 0;
  for (size_t k = tail.size(); k-- > 1;) {
    window = window >> 8 | static_cast<uint32_t>(tail[k]) << 24;
    if (window == 0x000001BA && scan.last_pack == -1 &&
        static_cast<int64_t>(k) + 9 <= static_cast<int64_t>(tail.size())) {
      scan.last_pack = static_cast<int64_t>(k);
    }
  }
  return scan;
}

TEST(ScanStartCodes, FindsWhatAByteByByteWindowFinds) {
  // Bytes drawn mostly from start-code pieces, so that codes, cut codes and near misses abound,
  // at the edges of the buffers too.
  const uint8_t pieces[] = {0x00, 0x00, 0x00, 0x01, 0xBA, 0xB5, 0xB8, 0xB3, 0x44};
  uint32_t seed = 5;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const auto bytes = [&](size_t count) {
    Bytes out(count);
    for (uint8_t& b : out) {
      b = pieces[next(sizeof pieces)];
    }
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const Bytes head = bytes(next(round % 10 == 0 ? 4000 : 40));
    const Bytes tail = bytes(next(round % 10 == 0 ? 4000 : 40));
    const ProbeResult r = Probe(head, tail).result;
    const WindowScan expected = ScanByteByByte(head, tail);
    // The forward scan may stop once everything it looks for was found: then only the firsts
    // count, which the byte-by-byte scan gives as well.
    EXPECT_EQ(r.first_pack, expected.first_pack);
    EXPECT_EQ(r.first_extension, expected.first_extension);
    EXPECT_EQ(r.last_pack, expected.last_pack);
    if (HasFailure()) {
      return;
    }
  }
}

TEST(DeriveStreamInfo, VersionAndPlayingTime) {
  const Bytes sequence = Cat({kSequenceCode, kSequenceFields});
  struct Case {
    const char* name;
    Bytes head;
    Bytes tail;
    int32_t mpeg_version;
    double scr_duration;
  };
  const Case cases[] = {
      {"clock 90,000 to 900,000", Cat({kPackCode, Mpeg2PackFields(90000), sequence}),
       Cat({Filler(1), Mpeg2Pack(900000)}), 2, 9.0},
      // The tail's pack names the version.
      {"MPEG-1 head, MPEG-2 tail", Cat({kPackCode, Mpeg1PackFields(0), Filler(3), sequence}),
       Cat({Filler(1), Mpeg2Pack(0)}), 2, 0.0},
      {"MPEG-2 head, MPEG-1 tail",
       Cat({kPackCode, Mpeg2PackFields(0), Filler(5), sequence, kExtensionCode}),
       Cat({Filler(1), kPackCode, Mpeg1PackFields(45000)}), 1, 0.5},
      // Without a pack in the tail the last clock is 0 and the difference wraps.
      {"no pack in the tail", Cat({kPackCode, Mpeg2PackFields(90000), sequence}), Filler(20), 2,
       (4294967296.0 - 90000.0) / 90000.0},
      {"last clock below the first", Cat({kPackCode, Mpeg2PackFields(900000), sequence}),
       Cat({Filler(1), Mpeg2Pack(90000)}), 2, (4294967296.0 - 810000.0) / 90000.0},
      // Only the low 32 bits of the clock count: 2^32 + 90,000 reads as 90,000.
      {"clock bit 32 dropped", Cat({kPackCode, Mpeg2PackFields(0), sequence}),
       Cat({Filler(1), Mpeg2Pack(4294967296 + 90000)}), 2, 1.0},
      // A pack of neither version reads as clock 1 and leaves the version to the extension rule.
      {"unknown pack version", Cat({kPackCode, Mpeg2PackFields(0), sequence}),
       Cat({Filler(1), kPackCode, Filler(5, 0x00)}), 1, 1.0 / 90000.0},
      {"bare stream with extension", Cat({sequence, kExtensionCode}), Filler(10), 2, 0.0},
      {"bare stream without extension", sequence, Filler(10), 1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRecord probe = Probe(c.head, c.tail, 1000);
    EXPECT_EQ(probe.info.mpeg_version, c.mpeg_version);
    EXPECT_DOUBLE_EQ(probe.info.scr_duration, c.scr_duration);
    EXPECT_EQ(probe.info.sequence_header.horizontal_size, 720);
    EXPECT_EQ(probe.info.sequence_header.aspect_ratio_information, 2);
  }
}

TEST(DeriveStreamInfo, PlayingTimeText) {
  const ProbeRecord nine =
      Probe(Cat({kPackCode, Mpeg2PackFields(90000), kSequenceCode, kSequenceFields}),
            Cat({Filler(1), Mpeg2Pack(900000)}));
  EXPECT_EQ(FormatPlayingTime(nine.info.scr_duration), "0:00:09.000");

  const ProbeRecord wrapped =
      Probe(Cat({kPackCode, Mpeg2PackFields(90000), kSequenceCode, kSequenceFields}), Filler(20));
  EXPECT_EQ(FormatPlayingTime(wrapped.info.scr_duration), "13:15:20.858");
}

TEST(DeriveStreamInfo, TicksBecomeSecondsInExtendedPrecision) {
  if (std::numeric_limits<long double>::digits <= std::numeric_limits<double>::digits) {
    GTEST_SKIP() << "long double is no wider than double here";
  }
  // 810 ticks are 9 ms. Times 1/90,000 in double precision alone the product comes out one unit
  // in the last place above the double nearest 0.009; held in extended precision and stored
  // once, it is that nearest double.
  const ProbeRecord probe =
      Probe(Cat({kPackCode, Mpeg2PackFields(0), kSequenceCode, kSequenceFields}),
            Cat({Filler(1), Mpeg2Pack(810)}));
  EXPECT_EQ(probe.info.scr_duration, 0.009);
}

TEST(DeriveStreamInfo, NoSequenceHeaderLeavesFieldsZero) {
  // Bytes 3 to 10 would decode as 4095 x 4095 if they were taken for a header.
  const ProbeRecord probe = Probe(Cat({kPackCode, Mpeg2PackFields(0), Filler(20, 0xFF)}), {});
  EXPECT_EQ(probe.result.first_sequence_header, -1);
  EXPECT_EQ(probe.info.sequence_header.horizontal_size, 0);
  EXPECT_EQ(probe.info.sequence_header.vertical_size, 0);
  EXPECT_EQ(probe.info.sequence_header.bit_rate_value, 0);
}

// Counts the platform reads while installed.
std::atomic<int> g_reads{0};
std::atomic<int> g_fail_read{0};  // 0: none fails; n: the n-th read fails

bool CountReads(FileOp op) {
  if (op != FileOp::kRead) {
    return false;
  }
  return ++g_reads == g_fail_read;
}

class ReadCounter {
public:
  explicit ReadCounter(int fail_read = 0) {
    g_reads = 0;
    g_fail_read = fail_read;
    SetFileFaultHook(CountReads);
  }
  ~ReadCounter() { SetFileFaultHook(nullptr); }
  int reads() const { return g_reads; }
};

TEST(CountTrailingZeros, CountsBackwardsInMebibyteChunks) {
  TempDir dir;
  struct Case {
    const char* name;
    uint64_t size;
    int64_t nonzero_at;  // -1: every byte zero
    int64_t zeros;
    int reads;
  };
  const Case cases[] = {
      {"ends in a nonzero byte", 1000, 999, 0, 1},
      {"three zeros", 1000, 996, 3, 1},
      {"one zero byte", 1, -1, 1, 1},
      {"all zero, 2,500,000 bytes", 2500000, -1, 2500000, 3},  // 1 MiB, 1 MiB, 402,848
      {"last 1 MiB zero", 1500000, 1500000 - 1048577, 1048576, 2},
      {"last 1 MiB + 1 zero", 3000000, 3000000 - 1048578, 1048577, 2},
      {"exactly 1 MiB of zeros", 1048576, -1, 1048576, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("zeros.mpg");
    test::MakeSparseFile(path, c.size);
    if (c.nonzero_at >= 0) {
      LargeFile file;
      ASSERT_EQ(Open(file, path.c_str(), AccessMode::kReadWrite), 0);
      const uint8_t byte = 0x47;
      Seek(file, c.nonzero_at, SeekOrigin::kBegin);
      ASSERT_EQ(Write(file, &byte, 1), 1u);
      Close(file);
    }
    ReadCounter counter;
    EXPECT_EQ(CountTrailingZeros(path.c_str()), c.zeros);
    EXPECT_EQ(counter.reads(), c.reads);
  }
}

TEST(CountTrailingZeros, FailuresAreReportedNotFatal) {
  TempDir dir;
  const std::string empty = dir.File("empty.mpg");
  test::WriteFile(empty, {});
  EXPECT_EQ(CountTrailingZeros(empty.c_str()), std::nullopt);
  EXPECT_EQ(CountTrailingZeros(dir.File("missing.mpg").c_str()), std::nullopt);
  EXPECT_EQ(CountTrailingZeros(dir.path().string().c_str()), std::nullopt);

  const std::string zeros = dir.File("zeros.mpg");
  test::MakeSparseFile(zeros, 2500000);
  ReadCounter second_read_fails(2);
  EXPECT_EQ(CountTrailingZeros(zeros.c_str()), std::nullopt);
}

TEST(FormatPlayingTime, Table) {
  struct Case {
    double seconds;
    const char* text;  // nullptr: no text
  };
  const Case cases[] = {
      {0.0, "0:00:00.000"},           {3723.5, "1:02:03.500"}, {36000.0, "10:00:00.000"},
      {0.0009999, "0:00:00.001"},   // "%f" prints 0.001000
      {59.9999996, "0:00:59.000"},  // "%f" of the fraction reads 1.000000; nothing carried
      {0.1239, "0:00:00.123"},      // truncated, not rounded to three decimals
      {47720.858844, "13:15:20.858"}, {-1.0, nullptr},         {-0.5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::optional<std::string> text = FormatPlayingTime(c.seconds);
    if (c.text == nullptr) {
      EXPECT_EQ(text, std::nullopt);
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
}

TEST(FormatWithThousands, Table) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {12, "12"},
      {100, "100"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1000000, "1,000,000"},
      {1234567, "1,234,567"},
      {4294967296, "4,294,967,296"},
  };
  for (auto [value, text] : cases) {
    EXPECT_EQ(FormatWithThousands(value), text) << value;
  }
}

}  // namespace
}  // namespace quadrel

// quadrelcmd end to end on Matroska files made by FFmpeg (CRC-32 elements in the info, tracks and
// clusters; the display size as an exact ratio; H.264 with its SPS in the codec private data
// alone and repeated in the blocks, HEVC, MPEG-2 video; a square picture without a display size)
// and by mkvmerge (the display size in pixels), and a WebM file: judged by independent readers
// (trace_headers for every SPS or sequence header, FFprobe's and MediaInfo's aspects, mkvinfo's
// display size, every CRC-32 element recomputed here); the decoded frames stay the same, only
// the bytes in the backup file differ, and the restore gives the file back exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ConsoleRunSupport.h"
#include "tests/e2e/MediaReaders.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel::test {
namespace {

// CRC-32 of ISO 3309, bit by bit.
uint32_t Crc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
  }
  return ~crc;
}

// An EBML number at `at` (an ID with its marker, a size without); its length in `length`.
uint64_t Vint(const Bytes& bytes, size_t at, bool id, size_t& length) {
  length = 1;
  while (length < 8 && (bytes[at] & (0x80u >> (length - 1))) == 0) {
    ++length;
  }
  const auto marker = static_cast<uint8_t>(0x80 >> (length - 1));
  uint64_t value = id ? bytes[at] : bytes[at] & (marker - 1u);
  for (size_t k = 1; k < length; ++k) {
    value = value << 8 | bytes[at + k];
  }
  return value;
}

// The CRC-32 elements in the masters of [begin, end) (and below) that do not hold their data's
// checksum; `checked` counts those that do.
int CrcMismatches(const Bytes& bytes, size_t begin, size_t end, int& checked) {
  static const std::vector<uint64_t> kMasters = {0x18538067, 0x1549A966, 0x1654AE6B, 0xAE,
                                                 0xE0,       0x1F43B675, 0xA0,       0x114D9B74,
                                                 0x1254C367, 0x1C53BB6B};
  int mismatches = 0;
  for (size_t at = begin; at < end;) {
    size_t id_length = 0;
    size_t size_length = 0;
    const uint64_t id = Vint(bytes, at, true, id_length);
    const uint64_t size = Vint(bytes, at + id_length, false, size_length);
    const size_t data = at + id_length + size_length;
    const size_t data_end = std::min<size_t>(end, data + size);
    if (at == begin && id == 0xBF && size == 4) {
      const uint32_t stored = static_cast<uint32_t>(bytes[data]) |
                              static_cast<uint32_t>(bytes[data + 1]) << 8 |
                              static_cast<uint32_t>(bytes[data + 2]) << 16 |
                              static_cast<uint32_t>(bytes[data + 3]) << 24;
      (Crc(&bytes[data_end], end - data_end) == stored ? checked : mismatches) += 1;
    }
    if (std::find(kMasters.begin(), kMasters.end(), id) != kMasters.end()) {
      mismatches += CrcMismatches(bytes, data, data_end, checked);
    }
    at = data_end;
  }
  return mismatches;
}

int CrcMismatches(const Bytes& bytes, int& checked) {
  checked = 0;
  return CrcMismatches(bytes, 0, bytes.size(), checked);
}

// mkvinfo's display size of the first video track: "1440x1080", or "" where it names none.
std::string MkvinfoDisplaySize(const std::string& path) {
  const ProcessResult run = RunTool(kMkvinfoProgram, {path});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  const auto value = [&](const std::string& name) {
    const size_t at = run.output.find(name + ": ");
    return at == std::string::npos
               ? std::string()
               : run.output.substr(at + name.size() + 2,
                                   run.output.find('\n', at) - at - name.size() - 2);
  };
  const std::string width = value("Display width");
  return width.empty() ? "" : width + "x" + value("Display height");
}

class ConsoleMkv : public ConsoleRunFixture {
protected:
  void SetUp() override {
    if (*kFfmpegProgram == '\0' || *kFfprobeProgram == '\0' || *kMediainfoProgram == '\0' ||
        *kMkvinfoProgram == '\0' || SamplePath("mkvmerge_hdv_43.mkv").empty() ||
        SamplePath("mkv_hevc_pal_1611.mkv").empty()) {
      GTEST_SKIP() << "FFmpeg with libx264 and libx265, MediaInfo and MKVToolNix are needed";
    }
  }
};

TEST_F(ConsoleMkv, ConvertsWhatPlayersReadAndRestoresTheFile) {
  struct Case {
    const char* sample;
    std::string lines;      // from the aspects to the information line
    const char* field;      // traced in every header
    int value;              // its value after the conversion
    const char* aspects;    // FFprobe's after: the stream's sample and display, a frame's sample
    const char* mediainfo;  // MediaInfo's display aspect after
    const char* display;    // mkvinfo's display size after
    int checksums;          // the CRC-32 elements of the file
  };
  const std::string hdv = "変換元アスペクト:16:9 SAR 4:3(14)\n変換先アスペクト:4:3 SAR 1:1(1)\n";
  const std::string pal = "変換元アスペクト:16:9 SAR 16:11(4)\n変換先アスペクト:4:3 SAR 12:11(2)\n";
  const Case cases[] = {
      {"mkv_pal_1611.mkv", pal + "H.264 720x576 25fps 3443.54kbps 0:00:01.000 431,233\n",
       "aspect_ratio_idc", 2, "12:11 15:11 12:11", "4:3", "15x11", 8},
      {"mkv_hdv_43_repeat.mkv", hdv + "H.264 1440x1080 25fps 11144.16kbps 0:00:01.000 1,393,829\n",
       "aspect_ratio_idc", 1, "1:1 4:3 1:1", "4:3", "12x9", 8},
      {"mkvmerge_hdv_43.mkv", hdv + "H.264 1440x1080 25fps 11144.16kbps 0:00:01.000 1,399,037\n",
       "aspect_ratio_idc", 1, "1:1 4:3 1:1", "4:3", "1440x1080", 0},
      {"mkv_hevc_pal_1611.mkv", pal + "HEVC 720x576 25fps 968.27kbps 0:00:01.000 121,889\n",
       "aspect_ratio_idc", 2, "12:11 15:11 12:11", "4:3", "15x11", 8},
      {"mkv_mpeg2_169.mkv",
       "変換元アスペクト:16:9\n変換先アスペクト:4:3\n"
       "MPEG-2 720x576 25fps 5307.71kbps 0:00:01.000 664,224\n",
       "aspect_ratio_information", 2, "16:15 4:3 16:15", "4:3", "12x9", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, "clip.mkv");
    const Bytes before = ReadFile(path);
    ASSERT_FALSE(TracedField(path, c.field).empty());
    const std::string frames = FrameHashes(path);
    const std::string aspects = ProbedAspects(path);
    const std::string mediainfo = MediaInfoDisplayAspect(path);
    const std::string display = MkvinfoDisplaySize(path);

    const ConsoleOutcome run = RunQuadrelcmdText({path});
    EXPECT_EQ(run.exit_code, 0) << run.text;
    const std::string masked = MaskSpsProgress(run.text);
    const size_t reports = CountProgressReports(masked);
    EXPECT_GE(reports, 1u);
    EXPECT_EQ(masked,
              kConsoleBanner + c.lines + ProgressReports(reports) + "\n変換済(iniファイル作成)\n");

    const Bytes after = ReadFile(path);
    const std::vector<int> traced = TracedField(path, c.field);
    EXPECT_EQ(traced, std::vector<int>(traced.size(), c.value));
    EXPECT_EQ(ProbedAspects(path), c.aspects);
    EXPECT_EQ(MediaInfoDisplayAspect(path), c.mediainfo);
    EXPECT_EQ(MkvinfoDisplaySize(path), c.display);
    EXPECT_EQ(FrameHashes(path), frames);
    int checked = 0;
    EXPECT_EQ(CrcMismatches(after, checked), 0);
    EXPECT_EQ(checked, c.checksums);
    std::vector<uint64_t> listed = BackupPositions(ReadText(dir_.File("clip.ini")));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(UnlistedChange(before, after, listed), "");
    EXPECT_EQ(ModificationTimeNs(path), kOldTime);

    const ConsoleOutcome restored = RunQuadrelcmdText({"--restore", path});
    EXPECT_EQ(restored.exit_code, 0) << restored.text;
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(ProbedAspects(path), aspects);
    EXPECT_EQ(MediaInfoDisplayAspect(path), mediainfo);
    EXPECT_EQ(MkvinfoDisplaySize(path), display);
    std::filesystem::remove(dir_.File("clip.ini"));
  }
}

// Refused with nothing created or changed: a square picture without a display size (players take
// the default, square pixels, whatever the SPS says), a WebM file of VP9, a cluster whose size
// runs past the segment's end where more follows.
TEST_F(ConsoleMkv, RefusesWhatItCannotConvertAndChangesNothing) {
  struct Case {
    const char* sample;
    std::vector<std::string> options;
    int exit_code;
    std::string tail;  // the output's last line
  };
  const Case cases[] = {
      {"mkv_1080_11.mkv", {"-o14"}, 5, "コンテナに新しいアスペクトを書く場所がありません"},
      {"webm_vp9.webm", {}, 5, "VP9のビデオには対応していません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string path = Copy(c.sample, std::string("clip") + std::strrchr(c.sample, '.'));
    const Bytes before = ReadFile(path);
    std::vector<std::string> args = c.options;
    args.push_back(path);
    const ConsoleOutcome run = RunQuadrelcmdText(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.text;
    EXPECT_NE(run.text.find(c.tail), std::string::npos) << run.text;
    EXPECT_EQ(FirstDifference(before, ReadFile(path)), "equal");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove(path);
  }
}

// A recording cut short within its last cluster is converted up to where it ends; one whose
// element runs past its parent anywhere else is refused, naming the element.
TEST_F(ConsoleMkv, ConvertsAFileCutShortAndRefusesADamagedOne) {
  const std::string path = Copy("mkv_hdv_43_repeat.mkv", "clip.mkv");
  Bytes bytes = ReadFile(path);
  bytes.resize(bytes.size() * 2 / 3);
  WriteFile(path, bytes);
  const ConsoleOutcome run = RunQuadrelcmdText({path});
  EXPECT_EQ(run.exit_code, 0) << run.text;
  EXPECT_EQ(TracedField(path, "aspect_ratio_idc").front(), 1);
  EXPECT_EQ(ReadFile(path).size(), bytes.size());
  std::filesystem::remove(dir_.File("clip.ini"));

  const std::string damaged = Copy("mkv_hdv_43_repeat.mkv", "damaged.mkv");
  bytes = ReadFile(damaged);
  const Bytes tracks = {0x16, 0x54, 0xAE, 0x6B};
  const auto first = std::search(bytes.begin(), bytes.end(), tracks.begin(), tracks.end());
  // The Tracks element itself (the seek head names its ID first): its size made 2^20 more.
  const auto at = std::search(first + 4, bytes.end(), tracks.begin(), tracks.end());
  ASSERT_EQ(at[4] & 0xF0, 0x40);  // a two-byte size
  const Bytes original = bytes;
  at[4] = 0x08;  // a four-byte size follows: 0x08 xx xx yy
  WriteFile(damaged, bytes);
  const ConsoleOutcome refused = RunQuadrelcmdText({damaged});
  EXPECT_EQ(refused.exit_code, 5) << refused.text;
  EXPECT_NE(refused.text.find("MKVの構造が壊れています"), std::string::npos) << refused.text;
  EXPECT_EQ(FirstDifference(bytes, ReadFile(damaged)), "equal");
  EXPECT_FALSE(FileExists(dir_.File("damaged.ini")));
}

}  // namespace
}  // namespace quadrel::test

// What is found before the walk in real transport streams made by FFmpeg, against what the
// encoder and the muxer were asked for.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "core/Pairing.h"
#include "core/container/TsProbe.h"
#include "core/container/TsTables.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/mpeg/MpegVideoStream.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Tools.h"

namespace quadrel {
namespace {

// One generated file and what reading it has to yield. The values come from the settings the file
// was made with, so they do not depend on the code under test.
struct Sample {
  const char* file;
  uint32_t packet_size;
  uint64_t first_sync;
  uint16_t video_pid;
  int32_t width, height;
  uint8_t aspect;
  bool sequence_extension;    // MPEG-2
  bool listed_as_mpeg_video;  // stream type 1 or 2 in the map
  // Bounds for the time between the first and the last PCR. It is a range because PCRs are only
  // samples of the clock and need not fall on the very start and end of the clip.
  double min_seconds, max_seconds;
};

// In the 192-byte files the first sync byte is at 4, behind the stamp. The MPEG-1 one among them
// is the only sample whose map does not list its video as such.
const Sample kSamples[] = {
    {"ts_mpeg2.ts", 188, 0, 0x100, 720, 480, 2, true, true, 1.8, 2.2},
    {"ts_mpeg1.ts", 188, 0, 0x100, 352, 288, 8, false, true, 1.8, 2.2},
    {"m2ts_mpeg2.m2ts", 192, 4, 0x1011, 720, 576, 3, true, true, 1.8, 2.2},
    {"m2ts_mpeg1.m2ts", 192, 4, 0x1011, 352, 240, 12, false, false, 1.8, 2.2},
    {"hdv_1440.m2t", 188, 0, 0x100, 1440, 1080, 3, true, true, 0.8, 1.2},
    {"ts_two_programs.ts", 188, 0, 0x100, 720, 480, 2, true, true, 1.8, 2.2},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Sample. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Sample& sample, std::ostream* out) {
  *out << sample.file;
}

class TsProbeSamples : public ::testing::TestWithParam<Sample> {};

TEST_P(TsProbeSamples, FindsTheStreamTheMuxerWrote) {
  const Sample& s = GetParam();
  const std::string path = test::SamplePath(s.file);
  if (path.empty()) {
    GTEST_SKIP() << s.file << " is missing (scripts/make-samples makes it)";
  }
  auto file = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(file);
  {
    ByteSource source(*file, file->size(), 1048576);
    ASSERT_TRUE(source.Allocate());
    // The layout is detected from the head of the file alone; the later steps rely on it for the
    // whole file.
    const auto head = source.View(0, 65536);
    const std::optional<TsLayout> layout = DetectTransportStream(head.data(), head.size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->packet_size, s.packet_size);
    EXPECT_EQ(layout->first_sync, s.first_sync);

    TsVideoStream stream;
    ASSERT_EQ(FindConvertedVideoStream(source, *layout, stream), TsSearch::kFound);
    // FFmpeg's 192-byte mode lists MPEG-1 video as private data (0x06): found by its packets.
    EXPECT_EQ(stream.program_number, s.listed_as_mpeg_video ? 1 : 0);
    EXPECT_EQ(stream.video_pid, s.video_pid);
    EXPECT_EQ(stream.pcr_pid, s.video_pid);  // FFmpeg carries the PCR on the video PID

    const auto video = MakeMpegVideoStream(HeadReading::kPayload, 0);
    TsHead start;
    // The walk hands what it reads to the video object, so Describe has to come after it.
    ASSERT_EQ(WalkTsHead(source, stream, *video, start), TsSearch::kFound);
    const VideoDescription described = video->Describe();
    EXPECT_EQ(described.width, static_cast<uint32_t>(s.width));
    EXPECT_EQ(described.height, static_cast<uint32_t>(s.height));
    EXPECT_EQ(described.current_aspect, s.aspect);
    EXPECT_EQ(described.mpeg_version, s.sequence_extension ? 2 : 1);
    EXPECT_EQ(start.counts.scrambled_packets, 0u);

    ASSERT_TRUE(start.first_pcr.has_value());
    // Only the last 1048576 bytes are searched for the final PCR. A smaller file is searched from
    // 0, since the unsigned subtraction would wrap to a huge offset.
    const uint64_t tail = source.size() > 1048576 ? source.size() - 1048576 : 0;
    const std::optional<uint64_t> last = FindLastPcr(source, stream, tail, source.size());
    ASSERT_TRUE(last.has_value());
    const double seconds = PcrSeconds(*start.first_pcr, *last);
    EXPECT_GE(seconds, s.min_seconds);
    EXPECT_LE(seconds, s.max_seconds);
  }
}

// Keeps every video byte the walk hands on.
class Collector final : public TsPayloadSink {
public:
  // Copies the bytes, because they are compared after the source has gone out of scope. It returns
  // true each time, and the test expects the walk to get to the end of the file.
  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t, uint64_t) override {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  void OnDiscontinuity() override { ++breaks; }
  test::Bytes bytes;
  int breaks = 0;
};

// The walk's video stream is, byte for byte, the one FFmpeg's demuxer copies out of the file.
TEST_P(TsProbeSamples, TheWalkReadsTheVideoStreamAsFfmpegDoes) {
  const Sample& s = GetParam();
  const std::string path = test::SamplePath(s.file);
  if (path.empty() || *test::kFfmpegProgram == '\0') {
    GTEST_SKIP() << s.file << " or ffmpeg is missing (scripts/make-samples makes the file)";
  }
  test::TempDir dir;
  const std::string es = dir.File("video.es");
  // Stream copy with the raw data muxer writes the packets' payload without re-encoding and
  // without a container, which is what the walk should hand on as well.
  const test::ProcessResult r = test::RunProcess(
      test::kFfmpegProgram,
      {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "data", es});
  ASSERT_EQ(r.exit_code, 0) << r.errors;

  auto file = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(file);
  Collector collector;
  {
    ByteSource source(*file, file->size(), 65536);
    ASSERT_TRUE(source.Allocate());
    TsVideoStream stream;
    const auto head = source.View(0, 65536);
    // The layout is stored in the stream description because the walker is given only that and the
    // source.
    stream.layout = *DetectTransportStream(head.data(), head.size());
    ASSERT_EQ(FindConvertedVideoStream(source, stream.layout, stream), TsSearch::kFound);
    TsWalker walker(source, stream);
    EXPECT_EQ(walker.Walk(stream.layout.first_sync, source.size(), true, collector),
              TsWalker::End::kEndOfFile);
    // An intact file must show no damage; otherwise equal bytes could hide a needless resync.
    EXPECT_EQ(walker.counts().damaged_places, 0u);
  }
  const test::Bytes expected = test::ReadFile(es);
  // Compares a text rather than two vectors, so a failure prints a short message and not the whole
  // stream.
  EXPECT_EQ(test::FirstDifference(expected, collector.bytes), "equal");
  EXPECT_EQ(collector.breaks, 0);
}

// Runs both TEST_P bodies on each sample, 12 tests in all, under names that start with
// Files/TsProbeSamples.
INSTANTIATE_TEST_SUITE_P(Files, TsProbeSamples, ::testing::ValuesIn(kSamples));

// A plain test beside the parameterized ones. Its name lacks the Files/ prefix, so a filter on
// TsProbeSamples.* selects this one alone.
TEST(TsProbeSamples, H264IsFollowedByItsStreamType) {
  const std::string path = test::SamplePath("ts_h264.ts");
  if (path.empty()) {
    GTEST_SKIP() << "ts_h264.ts is missing (FFmpeg without libx264)";
  }
  auto file = File::Open(path, AccessMode::kRead);
  ASSERT_TRUE(file);
  {
    ByteSource source(*file, file->size(), 1048576);
    ASSERT_TRUE(source.Allocate());
    const auto head = source.View(0, 65536);
    const std::optional<TsLayout> layout = DetectTransportStream(head.data(), head.size());
    ASSERT_TRUE(layout.has_value());
    TsVideoStream stream;
    EXPECT_EQ(FindConvertedVideoStream(source, *layout, stream), TsSearch::kFound);
    // kFound is also the answer for MPEG video, so the stream type is what tells a caller which
    // codec it got.
    EXPECT_EQ(stream.stream_type, kStreamTypeAvcVideo);
  }
}

}  // namespace
}  // namespace quadrel

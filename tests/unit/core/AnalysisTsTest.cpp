// The analysis of transport streams built byte by byte: what it reports, and the statuses of
// transport streams without readable MPEG video.
#include <gtest/gtest.h>

#include "core/Analysis.h"
#include "core/Probe.h"
#include "core/container/TsPacket.h"
#include "core/io/File.h"
#include "tests/support/TsBuilder.h"
#include "tests/unit/core/AnalysisTestSupport.h"

namespace quadrel::test {
namespace {

// Builds transport streams packet by packet, has Analyse read each from a temporary file and
// compares the status and fields that come back. Each TsBuilder stream opens with a PAT that
// points program 1 at kPmtPid and a PMT that lists kVideoPid with a stream type; the video packets
// follow. One test checks the whole report of a readable stream in three packet sizes, the other
// the status for each kind of stream that cannot be read.
constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kPmtPid = 0x1000;

// 1440 x 1080, 16:9, 25 Hz, then a sequence extension: MPEG-2, listed as MPEG-1 video (the
// stream type proves nothing), its PCR on a PID of its own, 90 seconds from first to last clock.
TEST(AnalysisTs, ReportsTheVideoStreamAndTheClockSpan) {
  const Bytes extension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
  for (const TsFormat format : {TsFormat::kTs188, TsFormat::kM2ts192, TsFormat::kTs204}) {
    SCOPED_TRACE(static_cast<int>(format));
    TsBuilder ts(format);
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, 0x1FF, {{0x01, kVideoPid}});
    ts.Packet(0x1FF, {}, {.pcr = 27000000, .no_payload = true});
    ts.Pes(kVideoPid, Concat({SequenceHeader(1440, 1080, 3, 3), extension, PictureData(2000)}));
    // The PCR counts at 27 MHz, so 91 s less the first clock's 1 s gives 0:01:30.000. The ull
    // suffix is needed: 27000000 * 91 = 2457000000 does not fit a 32-bit int.
    ts.Packet(0x1FF, {}, {.pcr = 27000000 * 91ull, .no_payload = true});
    const Analysed a = Analyse(ts.bytes());
    ASSERT_EQ(a.status, AnalysisStatus::kOk);
    // Only 192-byte packets have a kind of their own; 204-byte ones are reported as plain TS.
    EXPECT_EQ(a.analysis.stream_kind, format == TsFormat::kM2ts192 ? "M2TS" : "TS");
    EXPECT_EQ(a.analysis.mpeg_version, 2);
    EXPECT_EQ(a.analysis.current_aspect, 3);
    EXPECT_EQ(a.analysis.automatic_target, 2);
    EXPECT_EQ(InformationLine(a.analysis, true),
              "MPEG-2 1440x1080 25fps 6000.00kbps 0:01:30.000 " +
                  FormatWithThousands(static_cast<int64_t>(ts.bytes().size())));
  }
}

TEST(AnalysisTs, StreamsWithoutReadableMpegVideo) {
  struct Case {
    const char* name;
    Bytes bytes;
    AnalysisStatus status;
  };
  TsBuilder h264;  // its only SPS ends after its profile
  h264.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}});
  // The low five bits of the byte after a start code give the NAL type: 0x09 is a delimiter (9),
  // 0x67 an SPS (7), 0x65 a slice (5). The start code right after 0x42 ends the SPS there.
  h264.Pes(kVideoPid, Concat({{0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x67, 0x42,
                               0x00, 0x00, 0x01, 0x65},
                              PictureData(900)}));
  TsBuilder hevc;  // an access unit delimiter, no SPS
  hevc.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x24, kVideoPid}});
  hevc.Pes(kVideoPid, Concat({{0x00, 0x00, 0x00, 0x01, 0x46, 0x01}, PictureData(900)}));
  TsBuilder vvc;
  vvc.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x33, kVideoPid}});
  vvc.Pes(kVideoPid, Concat({{0x00, 0x00, 0x00, 0x01, 0x00, 0xA1}, PictureData(900)}));
  TsBuilder scrambled;
  scrambled.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
  // Copied before any video packet is added, so both streams begin with the same tables.
  TsBuilder partly = scrambled;
  for (int i = 0; i < 6; ++i) {
    scrambled.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), SequenceHeader(720, 480, 2, 4)}),
                     {.unit_start = true, .scrambling = 2});
    // The flag alternates 0, 2, 0, 2, so three of the six packets are clear. They hold picture
    // data only, which makes the missing header the reason, not the scrambling.
    partly.Packet(kVideoPid, PictureData(184), {.scrambling = static_cast<uint8_t>(i % 2 * 2)});
  }
  TsBuilder no_header;
  no_header.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
  no_header.Pes(kVideoPid, PictureData(1000));
  const Case cases[] = {
      {"H.264 without an SPS that reads", h264.bytes(), AnalysisStatus::kNoParameterSet},
      {"HEVC without an SPS", hevc.bytes(), AnalysisStatus::kNoParameterSet},
      {"VVC only", vvc.bytes(), AnalysisStatus::kNoMpegVideo},
      {"every video packet scrambled", scrambled.bytes(), AnalysisStatus::kScrambled},
      {"some scrambled, no header in the rest", partly.bytes(), AnalysisStatus::kNoSequenceHeader},
      {"no sequence header", no_header.bytes(), AnalysisStatus::kNoSequenceHeader},
      {"sync bytes at no packet spacing", Bytes(3000, kTsSyncByte - 1), AnalysisStatus::kNotMpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Analyse(c.bytes).status, c.status);
  }
  // A refused file still has its codec filled in: VVC in other_codec, HEVC in video.codec.
  EXPECT_EQ(Analyse(vvc.bytes()).analysis.other_codec, CodecId::kVvc);
  EXPECT_EQ(Analyse(hevc.bytes()).analysis.video.codec, CodecId::kHevc);
}

}  // namespace
}  // namespace quadrel::test

// The analysis of H.264 video built bit by bit: how a file is told to be an H.264 byte stream or
// a transport stream carrying one, what its first SPS gives the information line, the automatic
// target, and why a file is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/Analysis.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/StreamBuilder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TsBuilder.h"
#include "tests/unit/core/AnalysisTestSupport.h"

namespace quadrel::test {
namespace {

// Builds H.264 streams from SPS fields and checks what Analyse makes of them, bare or in transport
// packets. Sd gives the 720 x 480 fields that the tests alter, Stream places the altered SPS first
// among other NAL units, and InTransportStream wraps the result in packets with a clock. The first
// test compares the whole information line and the target; the second covers the refusals, a size
// with no automatic target and a bare MPEG stream.
SpsFields Sd(uint8_t aspect_ratio_idc) {
  SpsFields fields;  // 720 x 480
  fields.aspect_ratio_idc = aspect_ratio_idc;
  // H.264 counts two ticks to a frame: 60000 / (2 * 1001) = 29.97 fps.
  fields.timing = SpsFields::Timing{1001, 60000};
  return fields;
}

// The later SPS is always 720 x 480 with code 1, so for an `first` that differs, a result taken
// from the last SPS instead would fail the tests.
Bytes Stream(const SpsFields& first) {
  return AnnexB({AccessUnitDelimiter(),
                 SpsNal(first),
                 {0x68, 0xCE, 0x3C, 0x80},
                 SliceNal(3000),
                 SpsNal(Sd(1)),
                 SliceNal(1000)});
}

Bytes InTransportStream(const Bytes& es) {
  TsBuilder ts;
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x0F, 0x101}, {0x1B, 0x100}});
  ts.Packet(0x100, {}, {.pcr = 27000000, .no_payload = true});
  ts.Pes(0x100, es);
  // The clocks lie 67500000 ticks apart, which at 27 MHz is the 0:00:02.500 expected below.
  ts.Packet(0x100, {}, {.pcr = 27000000 + 2 * 27000000 + 13500000, .no_payload = true});
  return ts.bytes();
}

TEST(AvcAnalysis, FirstSpsGivesTheLineAndTheTarget) {
  SpsFields hd = Sd(14);  // 1440 x 1080, cropped from 1088
  hd.pic_width_in_mbs_minus1 = 89;
  hd.pic_height_in_map_units_minus1 = 67;
  // (89 + 1) * 16 = 1440 wide and (67 + 1) * 16 = 1088 high; the crop of 4 counts in units of two
  // rows, which leaves 1080.
  hd.crop = SpsFields::Crop{0, 0, 0, 4};
  hd.timing = SpsFields::Timing{1, 50};
  // The rate is (390624 + 1) * 64 = 25000000 bit/s; an SPS without an HRD shows ?kbps.
  hd.nal_hrd = SpsFields::Hrd{0, {390624}};  // 25 Mbit/s
  Bytes three_byte_start = Stream(Sd(3));
  three_byte_start.erase(three_byte_start.begin());  // 00 00 01 09 ...

  struct Case {
    const char* what;
    Bytes bytes;
    const char* kind;
    uint8_t current;
    int32_t target;
    const char* line;
  };
  const Case cases[] = {
      {"bare, 720x480 4:3", Stream(Sd(3)), "ES", 3, 5,
       "H.264 720x480 29.97fps ?kbps 0:00:00.000 4,070"},
      {"three-byte start code", three_byte_start, "ES", 3, 5,
       "H.264 720x480 29.97fps ?kbps 0:00:00.000 4,069"},
      {"bare, 1440x1080 16:9", Stream(hd), "ES", 14, 1,
       "H.264 1440x1080 25fps 25000.00kbps 0:00:00.000 4,085"},
      {"in a transport stream", InTransportStream(Stream(hd)), "TS", 14, 1,
       "H.264 1440x1080 25fps 25000.00kbps 0:00:02.500 5,076"},
      {"neither 4:3 nor 16:9", Stream(Sd(1)), "ES", 1, 1,
       "H.264 720x480 29.97fps ?kbps 0:00:00.000 4,070"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a = Analyse(c.bytes);
    ASSERT_EQ(a.status, AnalysisStatus::kOk);
    EXPECT_EQ(a.analysis.video.codec, CodecId::kAvc);
    EXPECT_EQ(a.analysis.stream_kind, c.kind);
    EXPECT_EQ(a.analysis.current_aspect, c.current);
    EXPECT_EQ(a.analysis.automatic_target, c.target);
    EXPECT_EQ(LastAspectCode(a.analysis), 16);
    EXPECT_EQ(InformationLine(a.analysis, true), c.line);
    EXPECT_EQ("H.264 " + InformationLine(a.analysis, false), c.line);
  }
  const Analysed a = Analyse(Stream(hd));
  // 1440 * 4/3 = 1920 to 1080 is 16:9, while square samples leave 1440 to 1080, which is 4:3.
  EXPECT_EQ(AspectText(a.analysis, 14), "16:9 SAR 4:3(14)");
  EXPECT_EQ(AspectText(a.analysis, 1), "4:3 SAR 1:1(1)");
}

TEST(AvcAnalysis, WhatIsRefused) {
  SpsFields no_aspect = Sd(1);
  no_aspect.aspect_ratio_idc.reset();
  SpsFields full_hd = Sd(1);
  full_hd.pic_width_in_mbs_minus1 = 119;
  full_hd.pic_height_in_map_units_minus1 = 67;
  full_hd.crop = SpsFields::Crop{0, 0, 0, 4};
  // An SPS cut off by the end of the first MiB does not count.
  Bytes late = AnnexB({SliceNal(1048576 - 20)});
  const Bytes sps = AnnexB({SpsNal(Sd(3))});
  // The slice unit takes 4 + 1 + 1048556 bytes, so 15 bytes of the first MiB remain: the SPS's
  // start code and its first 11 bytes.
  late.insert(late.end(), sps.begin(), sps.end());
  // MPEG first: a bare MPEG-2 stream is what it always was.
  const Bytes mpeg = Concat({SequenceHeader(720, 480, 2, 4), PictureData(100)});

  const Analysed no_entry = Analyse(Stream(full_hd));
  ASSERT_EQ(no_entry.status, AnalysisStatus::kOk);
  EXPECT_EQ(no_entry.analysis.video.automatic.kind, AutomaticChoice::Kind::kNoEntry);
  // 1920 x 1080 with square samples is 16:9; 4:3 would need a 3:4 sample ratio, which table E-1
  // lacks, so the target stays at the current code, 1.
  EXPECT_EQ(no_entry.analysis.automatic_target, 1);

  EXPECT_EQ(Analyse(Stream(no_aspect)).status, AnalysisStatus::kNoAspectInfo);
  EXPECT_EQ(Analyse(late).status, AnalysisStatus::kNoParameterSet);
  EXPECT_EQ(Analyse(AnnexB({SliceNal(500)})).status, AnalysisStatus::kNoParameterSet);
  // 0x80 sets the bit that must be zero in a NAL header, so this is not taken for H.264 at all,
  // unlike the lone slice above.
  EXPECT_EQ(Analyse(Concat({{0x00, 0x00, 0x00, 0x01, 0x80}, PictureData(500)})).status,
            AnalysisStatus::kNotMpeg);
  const Analysed mpeg_stream = Analyse(mpeg);
  EXPECT_EQ(mpeg_stream.status, AnalysisStatus::kOk);
  EXPECT_EQ(mpeg_stream.analysis.video.codec, CodecId::kMpegVideo);
  // No sequence extension follows the header, hence version 1.
  EXPECT_EQ(mpeg_stream.analysis.mpeg_version, 1);
}

}  // namespace
}  // namespace quadrel::test

// The analysis of HEVC video built bit by bit: a bare byte stream told by its first unit (also
// where that unit's first byte would read as an H.264 header), a transport stream listing it, what
// its first SPS gives the information line and the automatic target, and why a file is refused.
#include <gtest/gtest.h>

#include <string>

#include "core/Analysis.h"
#include "core/Probe.h"
#include "core/hevc/NalUnit.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TsBuilder.h"
#include "tests/unit/core/AnalysisTestSupport.h"

namespace quadrel::test {
namespace {

HevcSpsFields Sd(uint8_t aspect_ratio_idc) {
  HevcSpsFields fields;  // 720 x 480
  fields.aspect_ratio_idc = aspect_ratio_idc;
  fields.timing = HevcSpsFields::Timing{1001, 30000};
  return fields;
}

// The units an encoder writes before its first picture, then another SPS later.
Bytes Stream(const HevcSpsFields& first, const Bytes& lead = HevcVps()) {
  return AnnexB({lead, HevcSpsNal(first), HevcPps(), HevcSliceNal(3000), HevcSpsNal(Sd(1)),
                 HevcSliceNal(1000)});
}

Bytes InTransportStream(const Bytes& es) {
  TsBuilder ts;
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x0F, 0x101}, {0x24, 0x100}});
  ts.Packet(0x100, {}, {.pcr = 27000000, .no_payload = true});
  ts.Pes(0x100, es);
  ts.Packet(0x100, {}, {.pcr = 27000000 + 2 * 27000000 + 13500000, .no_payload = true});
  return ts.bytes();
}

TEST(HevcAnalysis, FirstSpsGivesTheLineAndTheTarget) {
  HevcSpsFields hd = Sd(14);  // 1440 x 1080, cropped from 1088
  hd.pic_width_in_luma_samples = 1440;
  hd.pic_height_in_luma_samples = 1088;
  hd.conformance_window = HevcSpsFields::Window{0, 0, 0, 4};
  hd.timing = HevcSpsFields::Timing{1, 25};
  hd.nal_hrd = HevcSpsFields::Hrd{0, {390624}};  // 25 Mbit/s
  Bytes three_byte_start = Stream(Sd(3));
  three_byte_start.erase(three_byte_start.begin());  // 00 00 01 40 01 ...
  HevcSpsFields pal = Sd(4);
  pal.pic_height_in_luma_samples = 576;
  pal.timing = HevcSpsFields::Timing{1, 25};

  struct Case {
    const char* what;
    Bytes bytes;
    const char* kind;
    uint8_t current;
    int32_t target;
    const char* line;  // the file's size follows
  };
  const Case cases[] = {
      {"bare, 720x480 4:3", Stream(Sd(3)), "ES", 3, 5, "HEVC 720x480 29.97fps ?kbps 0:00:00.000 "},
      {"three-byte start code", three_byte_start, "ES", 3, 5,
       "HEVC 720x480 29.97fps ?kbps 0:00:00.000 "},
      // 46 01 reads as an H.264 SEI header too: HEVC's two bytes tell.
      {"an access unit delimiter first", Stream(Sd(3), HevcAccessUnitDelimiter()), "ES", 3, 5,
       "HEVC 720x480 29.97fps ?kbps 0:00:00.000 "},
      {"720x576 16:9", Stream(pal), "ES", 4, 2, "HEVC 720x576 25fps ?kbps 0:00:00.000 "},
      {"bare, 1440x1080 16:9", Stream(hd), "ES", 14, 1,
       "HEVC 1440x1080 25fps 25000.00kbps 0:00:00.000 "},
      {"in a transport stream", InTransportStream(Stream(hd)), "TS", 14, 1,
       "HEVC 1440x1080 25fps 25000.00kbps 0:00:02.500 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a = Analyse(c.bytes);
    ASSERT_EQ(a.status, AnalysisStatus::kOk);
    EXPECT_EQ(a.analysis.video.codec, CodecId::kHevc);
    EXPECT_EQ(a.analysis.video.version_text, "HEVC");
    EXPECT_EQ(a.analysis.stream_kind, c.kind);
    EXPECT_EQ(a.analysis.current_aspect, c.current);
    EXPECT_EQ(a.analysis.automatic_target, c.target);
    EXPECT_EQ(LastAspectCode(a.analysis), 16);
    const std::string line = c.line + FormatWithThousands(static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(InformationLine(a.analysis, true), line);
    EXPECT_EQ("HEVC " + InformationLine(a.analysis, false), line);
  }
  const Analysed a = Analyse(Stream(hd));
  EXPECT_EQ(AspectText(a.analysis, 14), "16:9 SAR 4:3(14)");
  EXPECT_EQ(AspectText(a.analysis, 1), "4:3 SAR 1:1(1)");
}

// What is refused names HEVC: an SPS without aspect info, none in the first MiB (another layer's
// SPS is none of the stream's), and in a transport stream too.
TEST(HevcAnalysis, WhatIsRefusedNamesTheCodec) {
  HevcSpsFields no_aspect = Sd(1);
  no_aspect.aspect_ratio_idc.reset();
  const Bytes other_layer =
      AnnexB({HevcVps(), HevcNal(hevc::kNalTypeSps, HevcSpsRbsp(Sd(3)), 1), HevcSliceNal(500)});
  struct Case {
    const char* what;
    Bytes bytes;
    AnalysisStatus status;
  };
  const Case cases[] = {
      {"no aspect info", Stream(no_aspect), AnalysisStatus::kNoAspectInfo},
      {"no SPS", AnnexB({HevcVps(), HevcPps(), HevcSliceNal(500)}),
       AnalysisStatus::kNoParameterSet},
      {"another layer's SPS only", other_layer, AnalysisStatus::kNoParameterSet},
      {"no SPS in a transport stream", InTransportStream(AnnexB({HevcAccessUnitDelimiter()})),
       AnalysisStatus::kNoParameterSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysed a = Analyse(c.bytes);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(FailureCodec(a.status, a.analysis), CodecId::kHevc);
  }
}

}  // namespace
}  // namespace quadrel::test

// H.264 and HEVC in the window program: rows with the stream's aspect in words, executed and
// restored as any other row; manual targets from table E-1 with the display aspect each gives the
// row's picture; files that cannot be converted get a message box and no row.
#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

#include "core/avc/NalUnit.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/hevc/NalUnit.h"
#include "core/hevc/SequenceParameterSet.h"
#include "core/nal/SpsScanner.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

// A codec's SPS: how its units are told and read.
struct SpsCodec {
  // Picks out the SPS units for the scanner; `read` then parses a unit or returns an error.
  nal::SpsTest is_sps;
  Expected<nal::SpsReading, nal::SpsError> (*read)(const nal::SpsUnit& unit);
};
constexpr SpsCodec kAvc{&avc::StartsSps, &avc::ReadSps};
constexpr SpsCodec kHevc{&hevc::StartsSps, &hevc::ReadSps};

// aspect_ratio_idc of every SPS in a bare stream or a transport stream (its one video PID 0x100,
// as FFmpeg writes it), read with the core's scanner.
class AspectValues final : public nal::SpsSink {
public:
  // Keeps a reference, so the codec must outlive the sink; kAvc and kHevc last as long as the
  // program.
  explicit AspectValues(const SpsCodec& codec) : codec_(codec) {}
  bool OnSps(const nal::SpsUnit& unit) override {
    // A unit that cannot be read adds no value, so the tests' comparison with exactly three values
    // also fails when an SPS was damaged.
    if (const auto reading = codec_.read(unit)) {
      values.push_back(reading->sps.aspect_ratio_idc);
    }
    return true;
  }
  std::vector<int> values;

private:
  const SpsCodec& codec_;
};

// Reads the values back from the file's bytes, independently of what the window shows. A transport
// stream is reduced to the payloads of its video packets first; a bare stream goes to the scanner
// whole.
std::vector<int> AspectValuesOf(const std::string& path, const SpsCodec& codec = kAvc) {
  const Bytes bytes = ReadFile(path);
  nal::SpsScanner scanner(codec.is_sps);
  AspectValues sink(codec);
  // 0x47 is the sync byte that opens each transport packet; a bare stream begins with the zero
  // bytes of a start code instead.
  if (bytes.size() > 4 && bytes[0] == 0x47) {
    for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
      const uint8_t* packet = bytes.data() + at;
      // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x00 give 0x100, the
      // 0x40 being the payload start flag tested below.
      const unsigned pid = (packet[1] & 0x1Fu) << 8 | packet[2];
      if (pid != 0x100 || (packet[3] & 0x10) == 0) {
        continue;
      }
      // An adaptation field, if flagged, sits between the 4-byte header and the payload. Its
      // length byte does not count itself, hence the 1: a length of 7 puts the payload at 4 + 1 +
      // 7 = 12.
      size_t payload = 4 + ((packet[3] & 0x20) != 0 ? 1u + packet[4] : 0u);
      if ((packet[1] & 0x40) != 0) {
        // Nine fixed bytes, the last of which tells how many optional ones follow: with 5 there,
        // 14 bytes are skipped. Left in, they would land in the middle of the video data.
        payload += 9 + packet[payload + 8];  // the PES header
      }
      // One scanner gets all payloads in turn, since a unit may run on into the next packet. The
      // third argument is the payload's position in the file.
      scanner.Feed(packet + payload, 188 - payload, at + payload, sink);
    }
  } else {
    scanner.Feed(bytes.data(), bytes.size(), 0, sink);
  }
  // The last unit has no start code after it to mark its end, so the end of the data has to be
  // told.
  scanner.Break(sink, /*end_of_stream=*/true);
  return sink.values;
}

class AvcRows : public RunFixture {
protected:
  // The samples are checked before the base SetUp, so a skipped test makes no window. They are not
  // in the base's own list because an FFmpeg without the encoder would then skip the MPEG tests as
  // well.
  void SetUp() override {
    for (const char* name : {"avc_hdv_43.ts", "avc_ntsc_1011.264", "avc_1080_11.264"}) {
      if (SamplePath(name).empty()) {
        GTEST_SKIP() << "sample " << name << " missing (FFmpeg without libx264?)";
      }
    }
    RunFixture::SetUp();
  }
};

TEST_F(AvcRows, AreListedExecutedAndRestored) {
  const std::string ts = CopySample("avc_hdv_43.ts", "a.ts");
  const std::string bare = CopySample("avc_ntsc_1011.264", "b.264");
  const std::string full_hd = CopySample("avc_1080_11.264", "c.264");
  const Bytes original_ts = ReadFile(ts);
  const Bytes original_bare = ReadFile(bare);
  List({ts, bare, full_hd});
  EXPECT_EQ(Row(0)[app::kColumnVersion], "H.264");
  EXPECT_EQ(Row(0)[app::kColumnStream], "TS");
  EXPECT_EQ(Row(1)[app::kColumnStream], "ES");
  EXPECT_EQ(Row(0)[app::kColumnSourceAspect], "16:9 SAR 4:3(14)");
  // The picture is 1440x1080, which is 4:3 with square pixels; the source's SAR of 4:3 widens it
  // to 1920:1080, or 16:9.
  EXPECT_EQ(Row(0)[app::kColumnTargetAspect], "4:3 SAR 1:1(1)");
  EXPECT_EQ(Row(1)[app::kColumnTargetAspect], "16:9 SAR 40:33(5)");
  EXPECT_EQ(Row(0)[app::kColumnInformation], "1440x1080 25fps ?kbps 0:00:00.960 1,430,116");
  EXPECT_EQ(Status(0), Utf8("4:3 SAR 1:1(1)に変換します(0)"));
  EXPECT_EQ(Status(2), Utf8("自動の変換先がありません(4:3に近いアスペクトがありません)"));
  // Without an automatic target the row keeps its source aspect as target. It is still executed
  // below and reported as converted.
  EXPECT_EQ(Row(2)[app::kColumnTargetAspect], Row(2)[app::kColumnSourceAspect]);

  ASSERT_TRUE(ExecuteAll());
  // Parentheses, not braces: three values of 1, one for each SPS in the file, not the two values 3
  // and 1.
  EXPECT_EQ(AspectValuesOf(ts), std::vector<int>(3, 1));
  EXPECT_EQ(AspectValuesOf(bare), std::vector<int>(3, 5));
  EXPECT_EQ(AspectValuesOf(full_hd), std::vector<int>(3, 1));  // its own value, written again
  EXPECT_EQ(LastMemoLines(), (QStringList{"a.ts", Utf8("変換済(iniファイル作成)"), "b.264",
                                          Utf8("変換済(iniファイル作成)"), "c.264",
                                          Utf8("変換済(iniファイル作成)")}));
  List({ts, bare});  // the result window's acknowledgement emptied the list
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(FirstDifference(original_ts, ReadFile(ts)), "equal");
  EXPECT_EQ(FirstDifference(original_bare, ReadFile(bare)), "equal");
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(AvcRows, ManualTargetsAreTableE1WithTheRowsDisplayAspect) {
  const std::string ts = CopySample("avc_hdv_43.ts", "a.ts");
  List({ts});
  M1(*form_)->trigger();
  // S1 fills the list only when exactly one row is selected.
  ListView1(*form_)->clearSelection();
  ListView1(*form_)->topLevelItem(0)->setSelected(true);
  S1(*form_)->trigger();
  // Codes 0 to 16, each at the position equal to its code.
  ASSERT_EQ(ComboBox1(*form_)->count(), 17);
  EXPECT_EQ(ComboBox1(*form_)->itemText(0), "Unspecified(0)");
  EXPECT_EQ(ComboBox1(*form_)->itemText(1), "4:3 SAR 1:1(1)");
  // The ratio is worked out for this row's picture: 1440 x 10/11 = 1309, and 1309/1080 = 1.21.
  // Code 16 gives 2880/1080 = 2.67.
  EXPECT_EQ(ComboBox1(*form_)->itemText(3), "1.21:1 SAR 10:11(3)");
  EXPECT_EQ(ComboBox1(*form_)->itemText(14), "16:9 SAR 4:3(14)");
  EXPECT_EQ(ComboBox1(*form_)->itemText(16), "2.67:1 SAR 2:1(16)");

  ComboBox1(*form_)->setFocus();
  // Nothing is chosen at first, so the first key press lands on code 0 and the fourth on code 3.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(ComboBox1(*form_), Qt::Key_Down);  // to code 3
  }
  EXPECT_EQ(Row(0)[app::kColumnTargetAspect], "1.21:1 SAR 10:11(3)");
  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(AspectValuesOf(ts), std::vector<int>(3, 3));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();

  // Beside it, an MPEG row still offers its own table.
  List({CopySample("dvd_ntsc_43.mpg", "c.mpg")});
  ListView1(*form_)->clearSelection();
  // The file just dropped is the last row, however many rows stand before it.
  ListView1(*form_)->topLevelItem(RowCount() - 1)->setSelected(true);
  S1(*form_)->trigger();
  EXPECT_EQ(ComboBox1(*form_)->count(), 16);
  EXPECT_EQ(ComboBox1(*form_)->itemText(3), "16:9");
}

TEST_F(AvcRows, WhatCannotBeConvertedGetsAMessageAndNoRow) {
  if (SamplePath("avc_noaspect.264").empty()) {
    GTEST_SKIP() << "sample avc_noaspect.264 missing";
  }
  // Dropped directly and not through List(), which fails unless every file gets a row.
  const std::string path = CopySample("avc_noaspect.264", "n.264");
  Drop({QString::fromStdString(path)});
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(messages_,
            QStringList{Utf8("n.264は、H.264のシーケンスパラメータセットにアスペクト情報がないため"
                             "変換できません")});
  // A refused file must not leave a backup file behind either.
  EXPECT_FALSE(FileExists(File("n.ini")));
}

class HevcRows : public RunFixture {
protected:
  void SetUp() override {
    for (const char* name : {"hevc_hdv_43.ts", "hevc_ntsc_1011.265", "hevc_noaspect.265"}) {
      if (SamplePath(name).empty()) {
        GTEST_SKIP() << "sample " << name << " missing (FFmpeg without libx265?)";
      }
    }
    RunFixture::SetUp();
  }
};

// The same rows for HEVC: its name in the version column, table E-1 by hand, HEVC named where a
// file cannot be converted.
TEST_F(HevcRows, AreListedExecutedRestoredAndChangedByHand) {
  const std::string ts = CopySample("hevc_hdv_43.ts", "a.ts");
  const std::string bare = CopySample("hevc_ntsc_1011.265", "b.265");
  const Bytes original_ts = ReadFile(ts);
  const Bytes original_bare = ReadFile(bare);
  List({ts, bare});
  EXPECT_EQ(Row(0)[app::kColumnVersion], "HEVC");
  EXPECT_EQ(Row(1)[app::kColumnVersion], "HEVC");
  EXPECT_EQ(Row(0)[app::kColumnStream], "TS");
  EXPECT_EQ(Row(1)[app::kColumnStream], "ES");
  EXPECT_EQ(Row(0)[app::kColumnSourceAspect], "16:9 SAR 4:3(14)");
  // Only the bare stream starts out as 4:3, so its automatic target goes the other way, to 16:9.
  EXPECT_EQ(Row(1)[app::kColumnSourceAspect], "4:3 SAR 10:11(3)");
  EXPECT_EQ(Row(0)[app::kColumnInformation], "1440x1080 25fps ?kbps 0:00:00.960 380,512");
  EXPECT_EQ(Status(1), Utf8("16:9 SAR 40:33(5)に変換します(0)"));

  // The TS row by hand: the seventeen values of table E-1 for its picture.
  M1(*form_)->trigger();
  ListView1(*form_)->clearSelection();
  ListView1(*form_)->topLevelItem(0)->setSelected(true);
  S1(*form_)->trigger();
  ASSERT_EQ(ComboBox1(*form_)->count(), 17);
  // 1440 x 12/11 = 1571, and 1571/1080 = 1.45.
  EXPECT_EQ(ComboBox1(*form_)->itemText(2), "1.45:1 SAR 12:11(2)");
  ComboBox1(*form_)->setFocus();
  // One press more than the code, as the first only reaches code 0.
  for (int i = 0; i < 17; ++i) {
    QTest::keyClick(ComboBox1(*form_), Qt::Key_Down);  // to code 16
  }
  EXPECT_EQ(Row(0)[app::kColumnTargetAspect], "2.67:1 SAR 2:1(16)");

  ASSERT_TRUE(ExecuteAll());
  // One run writes both kinds of target: the 16 chosen by hand for the first row and the automatic
  // 5 for the second, which the manual change must not touch. kHevc has to be passed, as the
  // default reads the units as H.264.
  EXPECT_EQ(AspectValuesOf(ts, kHevc), std::vector<int>(3, 16));
  EXPECT_EQ(AspectValuesOf(bare, kHevc), std::vector<int>(3, 5));
  // The restore works on listed rows, so the converted files are dropped again first; it must undo
  // the manual target just as it does the automatic one.
  List({ts, bare});
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(FirstDifference(original_ts, ReadFile(ts)), "equal");
  EXPECT_EQ(FirstDifference(original_bare, ReadFile(bare)), "equal");

  const std::string none = CopySample("hevc_noaspect.265", "n.265");
  Drop({QString::fromStdString(none)});
  EXPECT_EQ(
      messages_.last(),
      Utf8("n.265は、HEVCのシーケンスパラメータセットにアスペクト情報がないため変換できません"));
  EXPECT_FALSE(FileExists(File("n.ini")));
}

}  // namespace
}  // namespace quadrel::test

// Transport streams in the window program: a TS and an M2TS row are listed with their kind,
// executed and restored as any other row; a TS without MPEG-1/MPEG-2 video gets a message box
// and no row.
#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "tests/support/TsBuilder.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

using TransportStreamRows = RunFixture;

TEST_F(TransportStreamRows, AreListedExecutedAndRestored) {
  for (const char* name : {"ts_mpeg2.ts", "m2ts_mpeg1.m2ts"}) {
    if (SamplePath(name).empty()) {
      GTEST_SKIP() << "sample " << name << " missing; run scripts/make-samples";
    }
  }
  const std::string ts = CopySample("ts_mpeg2.ts", "a.ts");
  const std::string m2ts = CopySample("m2ts_mpeg1.m2ts", "b.m2ts");
  const Bytes original_ts = ReadFile(ts);
  const Bytes original_m2ts = ReadFile(m2ts);
  List({ts, m2ts});
  EXPECT_EQ(Row(0)[app::kColumnStream], "TS");
  EXPECT_EQ(Row(1)[app::kColumnStream], "M2TS");
  EXPECT_EQ(Row(0)[app::kColumnVersion], "2");
  EXPECT_EQ(Row(1)[app::kColumnVersion], "1");
  EXPECT_EQ(Row(0)[app::kColumnInformation],
            "720x480 29.97fps 104857.20kbps 0:00:01.935 1,251,892");
  EXPECT_EQ(Status(0), Utf8("16:9に変換します(0)"));

  ASSERT_TRUE(ExecuteAll());
  EXPECT_EQ(AspectCodes(ts), std::set<int>{3});
  EXPECT_EQ(AspectCodes(m2ts), std::set<int>{12});  // already at the VideoCD code: written again
  EXPECT_EQ(LastMemoLines(), (QStringList{"a.ts", Utf8("変換済(iniファイル作成)"), "b.m2ts",
                                          Utf8("変換済(iniファイル作成)")}));
  List({ts, m2ts});  // the result window's acknowledgement emptied the list
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(FirstDifference(original_ts, ReadFile(ts)), "equal");
  EXPECT_EQ(FirstDifference(original_m2ts, ReadFile(m2ts)), "equal");
  EXPECT_EQ(Status(0), Utf8("復元済"));
  EXPECT_EQ(Status(1), Utf8("復元済"));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
}

TEST_F(TransportStreamRows, NoVideoToFollowGivesAMessageAndNoRow) {
  TsBuilder vvc;
  vvc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x33, 0x100}});
  vvc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x00, 0xA1}, PictureData(2000)}));
  TsBuilder hevc;  // an access unit delimiter, no SPS
  hevc.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x24, 0x100}});
  hevc.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x46, 0x01}, PictureData(2000)}));
  TsBuilder h264;  // its only SPS ends after its profile
  h264.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x1B, 0x100}});
  h264.Pes(0x100, Concat({{0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00,
                           0x00, 0x01, 0x65},
                          PictureData(2000)}));
  WriteFile(File("vvc.ts"), vvc.bytes());
  WriteFile(File("hevc.ts"), hevc.bytes());
  WriteFile(File("h264.ts"), h264.bytes());
  Drop({QString::fromStdString(File("vvc.ts")), QString::fromStdString(File("hevc.ts")),
        QString::fromStdString(File("h264.ts"))});
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(messages_,
            (QStringList{Utf8("vvc.tsは、VVCのビデオには対応していません"),
                         Utf8("hevc.tsは、HEVCのシーケンスパラメータセットが見つかりません"),
                         Utf8("h264.tsは、H.264のシーケンスパラメータセットが見つかりません")}));
  EXPECT_EQ(FirstDifference(vvc.bytes(), ReadFile(File("vvc.ts"))), "equal");
  EXPECT_EQ(FirstDifference(hevc.bytes(), ReadFile(File("hevc.ts"))), "equal");
  EXPECT_FALSE(FileExists(File("hevc.ini")));
  EXPECT_FALSE(FileExists(File("h264.ini")));
}

}  // namespace
}  // namespace quadrel::test

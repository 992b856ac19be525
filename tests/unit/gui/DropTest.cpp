/*
 * Drops files on the window's form and checks what the user would see: the rows of the list, the
 * collected message texts and the panel texts. The drops go through the fixture's form, and the
 * tests then read the cells back by column index. The samples cover DVD, VideoCD and bare video
 * streams, while unusable files are written, linked or made to fail on the spot. The file fault
 * hook and its error code live outside the fixture, so a test that sets them has to clear them
 * again.
 */
#include <QAction>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/Probe.h"
#include "core/io/platform/LargeFile.h"
#include "tests/unit/gui/FormFixture.h"

namespace quadrel::test {
namespace {

class Drops : public FormFixture {
protected:
  void SetUp() override {
    MakeForm();
    for (const char* name :
         {"dvd_ntsc_43.mpg", "dvd_pal_169.mpg", "vcd_ntsc.mpg", "es_mpeg2.m2v"}) {
      // Skipping here in SetUp keeps the test body from running, so the bodies use the samples
      // without checking for them.
      if (SamplePath(name).empty()) {
        GTEST_SKIP() << "sample " << name << " missing; run scripts/make-samples";
      }
    }
  }

  static QString Sample(const char* name) { return QString::fromStdString(SamplePath(name)); }
};

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

TEST_F(Drops, ThreeFilesAreListedInTheOrderGiven) {
  // Stale texts go in first; without them the empty panels expected at the end would prove
  // nothing.
  form_->SetPanelText(0, "left over");
  form_->SetPanelText(1, "0:01");
  // This order is not alphabetical, so a list that sorted its rows would fail.
  Drop({Sample("vcd_ntsc.mpg"), Sample("dvd_ntsc_43.mpg"), Sample("es_mpeg2.m2v")});
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();
  ASSERT_EQ(RowCount(), 3);
  EXPECT_EQ(Row(0)[1], "vcd_ntsc.mpg");
  EXPECT_EQ(Row(1)[1], "dvd_ntsc_43.mpg");
  EXPECT_EQ(Row(2)[1], "es_mpeg2.m2v");
  // MPEG-1 always goes to the VideoCD 4:3 code.
  EXPECT_EQ(Row(0)[3], "1");
  EXPECT_EQ(Row(0)[5], "4:3(NTSC)");
  EXPECT_EQ(Row(0)[0], Utf8("4:3(NTSC)に変換します(0)"));
  EXPECT_EQ(Row(1)[4], "4:3");
  EXPECT_EQ(Row(1)[5], "16:9");
  EXPECT_EQ(Row(2)[7], "ES");
  // An elementary stream has no packs and so no pack clocks to subtract; its duration is expected
  // as zero.
  EXPECT_TRUE(Row(2)[6].contains(" 0:00:00.000 ")) << Row(2)[6].toStdString();
  EXPECT_EQ(form_->PanelText(0), "");
  EXPECT_EQ(form_->PanelText(1), "");
}

TEST_F(Drops, DvdAt16To9GetsEveryCellInEitherMode) {
  const std::string path = SamplePath("dvd_pal_169.mpg");
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual mode" : "automatic mode");
    if (manual) {
      M1(*form_)->trigger();
    }
    // The row of the first pass has to go, or the second pass would count two.
    ListView1(*form_)->clear();
    Drop({Sample("dvd_pal_169.mpg")});
    ASSERT_EQ(RowCount(), 1);
    const QStringList row = Row(0);
    ASSERT_EQ(row.size(), 8);
    EXPECT_EQ(row[0], Utf8("4:3に変換します(0)"));
    EXPECT_EQ(row[1], "dvd_pal_169.mpg");
    // Directory and name cells must join to the full path with nothing between them, hence the
    // trailing slash checked next.
    EXPECT_EQ(row[2] + row[1], QString::fromStdString(path));
    EXPECT_TRUE(row[2].endsWith('/'));
    EXPECT_EQ(row[3], "2");
    EXPECT_EQ(row[4], "16:9");
    EXPECT_EQ(row[5], "4:3");
    // "%dx%d %sfps %.2fkbps %s %s": FFmpeg's PAL DVD target declares 9000 kbit/s, and about
    // three seconds lie between the clocks of the first and the last pack.
    EXPECT_TRUE(row[6].startsWith("720x576 25fps 9000.00kbps 0:00:0")) << row[6].toStdString();
    EXPECT_TRUE(row[6].endsWith(" " + QString::fromStdString(FormatWithThousands(size))))
        << row[6].toStdString();
    EXPECT_EQ(row[7], "PS");
  }
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(Drops, TheSameFileTwiceGivesTwoEqualRows) {
  Drop({Sample("dvd_ntsc_43.mpg"), Sample("dvd_ntsc_43.mpg")});
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Row(0), Row(1));
  const QTreeWidget* list = ListView1(*form_);
  // The cell texts are identical, so only the id kept under kRowIdRole tells the two rows apart.
  EXPECT_NE(list->topLevelItem(0)->data(0, gui::TForm1::kRowIdRole),
            list->topLevelItem(1)->data(0, gui::TForm1::kRowIdRole));
}

TEST_F(Drops, FilesThatCannotBeListedLeaveTheListAsItWas) {
  Drop({Sample("dvd_ntsc_43.mpg")});
  ASSERT_EQ(RowCount(), 1);
  const QStringList first = Row(0);

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  Bytes pack_only = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89,
                     0xC3, 0xF8, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x04, 0x81, 0x80, 0x00, 0x00};
  // A start code needs two zero bytes and then 0x01, so the 0xFF padding adds none and the search
  // for a sequence header runs to the end in vain.
  pack_only.resize(4096, 0xFF);
  // The messages differ by cause: the first says not MPEG, the second empty or not readable to its
  // end, the last no sequence header found.
  const Case cases[] = {
      {"notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "notes.txtは、MPEGではありません"},
      {"empty.mpg", Bytes{}, "empty.mpgは、空のファイルか、最後まで読めないファイルです"},
      {"zeros.mpg", Bytes(5000, 0), "begin readsize=0"},
      {"packs.mpg", pack_only, "packs.mpgは、シーケンスヘッダーが見つかりません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the comparison below sees this file's message alone.
    messages_.clear();
    WriteFile(File(c.name), c.bytes);
    Drop({QString::fromStdString(File(c.name))});
    EXPECT_EQ(messages_, QStringList{Utf8(c.message)});
    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(Row(0), first);
  }

  // Still taking files in after all of them, in one drop with a good file after a bad one.
  messages_.clear();
  Drop({QString::fromStdString(File("empty.mpg")), Sample("dvd_pal_169.mpg")});
  EXPECT_EQ(messages_.size(), 1);
  ASSERT_EQ(RowCount(), 2);
  EXPECT_EQ(Row(1)[1], "dvd_pal_169.mpg");
}

bool FailEveryOpen(FileOp op) {
  return op == FileOp::kOpen;
}

// A file another program holds is tried 1001 times, each attempt shown, then given up with the
// reason.
TEST_F(Drops, AHeldFileShowsEachAttemptThenGivesUp) {
  QStringList panel_texts;
  // Samples the panel at each wait, since the text is gone once the drop has ended.
  on_open_wait_ = [this, &panel_texts] { panel_texts << form_->PanelText(0); };
  const std::string video = File("held.mpg");
  std::filesystem::copy_file(SamplePath("dvd_ntsc_43.mpg"), video);
  // EBUSY is a failure that may pass, so it is retried, unlike the failures in the next test,
  // which end after one attempt.
  SetFileFaultCode(EBUSY);
  SetFileFaultHook(FailEveryOpen);
  Drop({QString::fromStdString(video)});
  // Reset before the first ASSERT, whose early return would otherwise leave every later open
  // failing.
  SetFileFaultHook(nullptr);
  SetFileFaultCode(0);

  EXPECT_EQ(messages_,
            QStringList{Utf8("held.mpg 何らかの原因で、読み書きができない状態です(1001)\n"
                             "他のプログラムが使用中です")});
  EXPECT_EQ(RowCount(), 0);
  // One wait before each of the 1001 attempts and one after the last: the first shows nothing
  // yet, every later one the count of failures before it.
  ASSERT_EQ(panel_texts.size(), 1002);
  EXPECT_EQ(panel_texts[0], "");
  // The number runs one behind the index: entry 1 shows 0 and entry 1001 shows 1000.
  EXPECT_EQ(panel_texts[1], "RW 0");
  EXPECT_EQ(panel_texts[1001], "RW 1000");
  EXPECT_EQ(form_->PanelText(0), "");
}

// Failures no retry clears end at the first attempt, with the reason in the message box and no
// row; the files after them are still taken in.
TEST_F(Drops, FailuresThatCannotClearGiveUpAtOnceWithTheirReason) {
  int waits = 0;
  on_open_wait_ = [&waits] { ++waits; };
  std::filesystem::create_directory(File("folder.mpg"));
  // A link to itself can never be resolved, which gives the "too many levels" reason.
  std::filesystem::create_symlink(File("loop.mpg"), File("loop.mpg"));
  // The target gone.mpg is never created, so the link exists but opening it finds no file.
  std::filesystem::create_symlink(File("gone.mpg"), File("dangling.mpg"));
  Drop({QString::fromStdString(File("folder.mpg")), QString::fromStdString(File("loop.mpg")),
        QString::fromStdString(File("dangling.mpg")), Sample("dvd_pal_169.mpg")});
  // The number in brackets is the count of attempts: 1 here, against 1001 for the held file.
  EXPECT_EQ(messages_,
            (QStringList{Utf8("folder.mpg 何らかの原因で、読み書きができない状態です(1)\n"
                              "通常のファイルではありません"),
                         Utf8("loop.mpg 何らかの原因で、読み書きができない状態です(1)\n"
                              "シンボリックリンクの階層が多すぎます"),
                         Utf8("dangling.mpg 何らかの原因で、読み書きができない状態です(1)\n"
                              "ファイルが見つかりません")}));
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Row(0)[1], "dvd_pal_169.mpg");
  // One wait before the single attempt and one after it, for four files: 4 x 2 = 8. The good file
  // counts too.
  EXPECT_EQ(waits, 8) << "two waits per file";
}

TEST_F(Drops, OnlyLocalFilesAreTakenIn) {
  // The event keeps only a pointer to the mime data, so this object must outlive it.
  QMimeData mime;
  mime.setUrls({QUrl("https://example.com/a.mpg")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns after the form has handled the event, so the answer can be read at once.
  QCoreApplication::sendEvent(form_.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
}  // namespace quadrel::test

// The window program for a user whose language is English: started under an English locale as
// the program starts (the language told from the environment, the translation installed before
// the window is built), its captions, message boxes, rows, progress and results are English.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/EnglishCatalog.h"
#include "core/base/Language.h"
#include "core/base/MessageCatalog.h"
#include "gui/ABOUT.h"
#include "gui/Translation.h"
#include "gui/Unit2.h"
#include "tests/support/DiscBuilder.h"
#include "tests/support/StreamBuilder.h"
#include "tests/unit/gui/RunFixture.h"

namespace quadrel::test {
namespace {

// LANG alone among the language variables while it lives; the former ones back afterwards.
class LanguageVariables {
public:
  // Each variable is saved before it is cleared. The other three must go too, since in the usual
  // locale lookup they take precedence over LANG and would hide the value under test.
  explicit LanguageVariables(const char* lang) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      // nullopt keeps a variable that was unset apart from one set to an empty string, so the
      // destructor can bring back either state.
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
      qunsetenv(name);
    }
    // Must follow the loop, which clears LANG as well.
    qputenv("LANG", lang);
  }
  // A copy would put the saved values back a second time, perhaps over later changes.
  LanguageVariables(const LanguageVariables&) = delete;
  LanguageVariables& operator=(const LanguageVariables&) = delete;
  ~LanguageVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }

private:
  // The bare pointers stay valid because the names are string literals.
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

class EnglishWindow : public RunFixture {
protected:
  void SetUp() override {
    // The order matters: the language is chosen from the variables just set, and the translation
    // has to be in place before the base class's set-up.
    variables_ = std::make_unique<LanguageVariables>("en_US.UTF-8");
    translation_ =
        std::make_unique<gui::WindowTranslation>(ChooseLanguage(ProcessLanguageEnvironment()));
    // A fatal failure here makes gtest skip the test body, so a missing translation shows as one
    // failure and not as a mismatch for every text.
    ASSERT_TRUE(translation_->installed());
    RunFixture::SetUp();
  }

  void TearDown() override {
    // The window goes while its translation is still installed, and the variables come back last.
    // form_ is reset by hand because, as a base class member, it would otherwise outlive the
    // members declared here.
    RunFixture::TearDown();
    form_.reset();
    translation_.reset();
    variables_.reset();
  }

  std::unique_ptr<LanguageVariables> variables_;
  std::unique_ptr<gui::WindowTranslation> translation_;
};

TEST_F(EnglishWindow, CaptionsAreEnglish) {
  const gui::TForm1& form = *form_;
  EXPECT_EQ(form.windowTitle(), "Quadrel");
  struct Caption {
    const char* name;
    const char* english;
  };
  // The & marks the shortcut letter and is part of the text compared. The 256 is the header search
  // limit, which the window puts into the caption.
  const Caption actions[] = {
      {"E1", "&Execute"},
      {"N1", "&Restore"},
      {"S1", "&Change"},
      {"M1", "Switch &mode"},
      {"keepupdate", "&Keep the last-write time"},
      {"AreaSearch", "&Search an area for headers (256)"},
      {"V1", "&Version information"},
      {"N2", "Help"},
      {"SysMove", "&Move"},
      {"SysTopLeft", "Move to the top left"},
  };
  for (const Caption& c : actions) {
    EXPECT_EQ(FindControl<QAction>(form, c.name)->text(), c.english) << c.name;
  }
  const Caption labels[] = {{"Label1", "Auto"}, {"Label2", "Manual"}};
  for (const Caption& c : labels) {
    EXPECT_EQ(FindControl<QLabel>(form, c.name)->text(), c.english) << c.name;
  }
  // Gathering the heads into one list checks their number and order along with their texts.
  QStringList heads;
  const QTreeWidgetItem* header = ListView1(form)->headerItem();
  for (int column = 0; column < header->columnCount(); ++column) {
    heads << header->text(column);
  }
  EXPECT_EQ(heads, QStringList({"Status", "File name", "Path", "MPEG", "Aspect from", "Aspect to",
                                "MPEG information", "stream"}));
  EXPECT_EQ(Memo1(form)->toPlainText(),
            "MPEG-1: to VideoCD 4:3\nMPEG-2: 4:3<->16:9, chosen automatically.");
  EXPECT_EQ(ComboBox1(form)->currentText(), "Choose the aspect ratio");

  const gui::TAboutBox* about = AboutBox(form);
  EXPECT_EQ(about->windowTitle(), "Version information");
  EXPECT_EQ(FindControl<QLabel>(*about, "Comments")->text(),
            "Rewrites the aspect ratio of MPEG files");
  const gui::TForm2* results = Form2(form);
  EXPECT_EQ(results->windowTitle(), "Results");
  EXPECT_EQ(FindControl<QPushButton>(*results, "Button1")->text(), "OK");
}

TEST_F(EnglishWindow, MessagesRowsProgressAndResultsAreEnglish) {
  // Message boxes.
  M1(*form_)->trigger();  // manual mode enables S1
  // No row is selected, so S1 answers with the first of the two messages expected below; the
  // dropped text file brings the second.
  S1(*form_)->trigger();
  const std::string notes = File("notes.mpg");
  WriteText(notes, "not a video\n");
  Drop({QString::fromStdString(notes)});
  EXPECT_EQ(messages_,
            QStringList({"For a manual change, select exactly one file", "notes.mpg is not MPEG"}));

  // A row, the progress of its conversion, and its result.
  const std::string clip = CopySample("dvd_ntsc_43.mpg", "clip.mpg");
  List({clip});
  EXPECT_EQ(Status(0), "Will convert to 16:9 (0)");
  // Holding the run at its first match keeps the progress text from being replaced by the final
  // one before it is read.
  HoldAtFirstMatch(clip);
  // The spy must exist before the run starts, or a quick finish would go unseen.
  QSignalSpy finished(form_.get(), &gui::TForm1::RunFinished);
  E1(*form_)->trigger();
  ASSERT_TRUE(WaitUntilHeld());
  // Polling runs the event loop, which the window needs to take in a progress text posted to it.
  EXPECT_TRUE(QTest::qWaitFor([this] { return form_->PanelText(0).startsWith("Processing ("); }))
      << form_->PanelText(0).toStdString();
  Release();
  // The count is looked at first because wait() waits for a further signal: if the run has already
  // finished, wait() alone would time out.
  ASSERT_TRUE(finished.count() > 0 || finished.wait(kRunTimeoutMs));
  ASSERT_EQ(results_.size(), 1);
  EXPECT_EQ(results_[0].memo, "clip.mpg\nConverted (.ini file created)");
  EXPECT_EQ(results_[0].panel0, "Aspect rewriting finished");

  // The restore's outcome, and the manual change's planned target.
  ASSERT_TRUE(RestoreAll());
  EXPECT_EQ(Status(0), "Restored");
  // S1 needs exactly one selected row, as the first message above says.
  ListView1(*form_)->topLevelItem(0)->setSelected(true);
  S1(*form_)->trigger();
  ComboBox1(*form_)->setFocus();
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(ComboBox1(*form_), Qt::Key_Down);  // to code 2
  }
  // No button is pressed after the keys: the choice in the box alone changes the planned target in
  // the selected row.
  EXPECT_EQ(Status(0), "Will convert to 4:3");
}

// A DVD-Video folder's rows and its refusal.
TEST_F(EnglishWindow, DiscRowsAreEnglish) {
  // The files lie in film/VIDEO_TS but film is dropped, so the window has to find the disc folder
  // one level down.
  const std::string folder = File("film/VIDEO_TS");
  WriteFixtureDisc(folder, {{kAttributesNtsc4x3, {DvdTitleStream(720, 480, 2, 4, 8)}, true}});
  Drop({QString::fromStdString(File("film"))});
  ASSERT_EQ(RowCount(), 1) << messages_.join("|").toStdString();
  EXPECT_EQ(Status(0), "Will convert to 16:9 (0)");
  Bytes ifo = ReadFile(folder + "/VTS_01_0.IFO");
  // Byte 11 is the last letter of the 12-byte identifier DVDVIDEO-VTS, so the file now begins with
  // DVDVIDEO-VTG and is refused.
  ifo[11] = 'G';
  WriteFile(folder + "/VTS_01_0.IFO", ifo);
  Drop({QString::fromStdString(File("film"))});
  // The list holds a single message, which also proves that the first drop gave none. The path
  // named is the VIDEO_TS folder, not the folder dropped.
  EXPECT_EQ(messages_, QStringList{QString::fromStdString(
                           folder + " cannot be converted\n"
                                    "VTS_01_0.IFO is not a DVD-Video IFO (wrong identifier)")});
}

// The Windows program's English is the same translation file compiled by msgfmt: every text in
// it reads as Qt's translator reads it from the file.
TEST_F(EnglishWindow, TheCompiledCatalogHoldsTheSameEnglish) {
  const auto catalog = MessageCatalog::Read(app::EnglishWindowCatalog());
  if (!catalog) {
    GTEST_SKIP() << "built without Qt's lconvert or msgfmt";
  }
  size_t texts = 0;
  for (uint32_t i = 0; i < catalog->size(); ++i) {
    const std::string id(catalog->Id(i));
    // gettext joins context and source text with the byte 4: "ResultTexts", that byte and "復元済"
    // make one id, which is split here into the two parts Tr takes.
    const size_t separator = id.find('\x04');
    if (id.empty()) {
      continue;  // the catalog's header
    }
    // Checked after the header is skipped, because the header's empty id has no separator.
    ASSERT_NE(separator, std::string::npos) << id;
    const std::string context = id.substr(0, separator);
    const std::string source = id.substr(separator + 1);
    SCOPED_TRACE(id);
    EXPECT_EQ(gui::Tr({context.c_str(), source.c_str()}).toStdString(), catalog->Translation(i));
    ++texts;
  }
  // Without a least count, a catalog holding nothing but its header would pass, as the loop would
  // compare no text at all.
  EXPECT_GT(texts, 100u);
}

// A Japanese locale installs nothing: the window stays as it is written.
TEST(WindowLanguage, JapaneseInstallsNoTranslation) {
  // The two C locales name no language and are expected to behave like the Japanese one.
  for (const char* lang : {"ja_JP.UTF-8", "C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    // Declared before the translation and so destroyed after it; each round restores the
    // environment before the next one sets its own.
    const LanguageVariables variables(lang);
    const gui::WindowTranslation translation(ChooseLanguage(ProcessLanguageEnvironment()));
    EXPECT_FALSE(translation.installed());
    // With nothing installed, Tr hands back the source text itself.
    EXPECT_EQ(gui::Tr(QUADREL_MESSAGE("ResultTexts", "復元済")), QString::fromUtf8("復元済"));
  }
}

}  // namespace
}  // namespace quadrel::test

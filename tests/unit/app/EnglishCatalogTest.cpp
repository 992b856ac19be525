// The window programs' English as the Windows program reads it: the translation file compiled
// at build time, each text found under its context.
#include "app/EnglishCatalog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/FileIntake.h"
#include "app/ResultTexts.h"
#include "app/WindowTexts.h"

namespace quadrel::test {
namespace {

TEST(EnglishCatalog, GivesTheEnglishOfTheTranslationFile) {
  if (app::EnglishWindowCatalog().empty()) {
    GTEST_SKIP() << "built without Qt's lconvert or msgfmt";
  }
  struct Case {
    app::Message message;
    std::string english;
  };
  const Case cases[] = {
      {app::text::kExecuteItem, "&Execute"},
      {app::text::kAreaSearchLimitItem, "&Search an area for headers (%d)"},
      // Written "&lt;-&gt;" in the translation file.
      {app::text::kEasyLines[1], "MPEG-2: 4:3<->16:9, chosen automatically."},
      // Ends in a line end.
      {app::text::kOpenGivenUp, "%s cannot be read and written for some reason (%d)\n"},
      {app::text::kRestored, "Restored"},
      {app::text::kResultCaption, "Results"},
      {app::text::kAboutComments, "Rewrites the aspect ratio of MPEG files"},
      // A text is found under its own context only; one the file does not have stays Japanese.
      {QUADREL_MESSAGE("ResultWindow", "復元済"), "復元済"},
      {QUADREL_MESSAGE("ResultTexts", "未知の文"), "未知の文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.japanese);
    EXPECT_EQ(app::EnglishFromCatalog(c.message), c.english);
  }
}

// The model's texts go through the installed translator, and Japanese without one.
TEST(EnglishCatalog, IsTheTranslatorTheModelSpeaksThrough) {
  EXPECT_EQ(app::Translate(app::text::kRestored), "復元済");
  app::SetTranslator(&app::EnglishFromCatalog);
  const std::string english = app::Translate(app::text::kRestored);
  app::SetTranslator(nullptr);
  EXPECT_EQ(english, app::EnglishWindowCatalog().empty() ? "復元済" : "Restored");
  EXPECT_EQ(app::Translate(app::text::kRestored), "復元済");
}

}  // namespace
}  // namespace quadrel::test

// The compiled message catalog the Windows program carries built in, read without gettext: small
// catalogs built here in both byte orders, damaged ones, and the program's own English catalog.
#include "core/base/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"

namespace quadrel {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A catalog as msgfmt lays it out: the 28-byte header (magic, revision, count, offsets of the
// two tables, an empty hash table), the table of message ids and the table of translations (a
// length and an offset each), then the strings, each ending in a zero byte. `entries` must be
// sorted by their ids.
std::vector<uint8_t> BuildCatalog(const Entries& entries, bool big_endian) {
  std::vector<uint8_t> image;
  const auto word = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      image.push_back(static_cast<uint8_t>(value >> shift));
    }
  };
  const auto count = static_cast<uint32_t>(entries.size());
  const uint32_t originals = 28;
  const uint32_t translations = originals + 8 * count;
  word(0x950412de);
  word(0);
  word(count);
  word(originals);
  word(translations);
  word(0);
  word(0);
  uint32_t offset = translations + 8 * count;
  std::string strings;
  for (const bool translated : {false, true}) {
    for (const auto& [id, text] : entries) {
      const std::string& piece = translated ? text : id;
      word(static_cast<uint32_t>(piece.size()));
      word(offset);
      offset += static_cast<uint32_t>(piece.size() + 1);
      strings += piece;
      strings += '\0';
    }
  }
  image.insert(image.end(), strings.begin(), strings.end());
  return image;
}

TEST(MessageCatalog, FindsTranslationsInEitherByteOrder) {
  const Entries entries = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                           {"変換済", "Converted"},
                           {"変換済(iniファイル作成)", "Converted (.ini file created)"},
                           {"復元済\n", ""}};  // untranslated
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::vector<uint8_t> image = BuildCatalog(entries, big_endian);
    const auto catalog = MessageCatalog::Read(image);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->size(), 4u);
    EXPECT_STREQ(catalog->Find("変換済"), "Converted");
    EXPECT_STREQ(catalog->Find("変換済(iniファイル作成)"), "Converted (.ini file created)");
    EXPECT_EQ(catalog->Find("復元済\n"), nullptr);
    EXPECT_EQ(catalog->Find("変換"), nullptr);
    EXPECT_EQ(catalog->Find("変換済 "), nullptr);
    EXPECT_EQ(catalog->Find("zzz"), nullptr);
  }
}

TEST(MessageCatalog, RefusesDamagedImages) {
  const std::vector<uint8_t> image = BuildCatalog({{"a", "b"}, {"c", "d"}}, false);
  ASSERT_TRUE(MessageCatalog::Read(image));
  // Cut short anywhere: a table or a string beyond the end, or a string without its zero.
  for (size_t size = 0; size < image.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(MessageCatalog::Read(std::span(image.data(), size)));
  }
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  const Case cases[] = {
      {"wrong magic", 0, 0x00},
      {"a count past the tables", 8, 0xff},
      {"a table offset past the end", 13, 0xff},
      {"a string offset past the end", 32, 0xf0},
      {"a length past the string's zero", 44, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = image;
    damaged[c.offset] = c.value;
    EXPECT_FALSE(MessageCatalog::Read(damaged));
  }
}

// The catalog msgfmt compiled from po/en.po, as the Windows program carries it.
TEST(MessageCatalog, ReadsTheConsoleProgramsEnglish) {
  const std::string path = test::BinaryPath("../share/locale/en/LC_MESSAGES/quadrelcmd.mo");
  if (!test::FileExists(path)) {
    GTEST_SKIP() << "the English catalog is not built (msgfmt missing)";
  }
  const test::Bytes image = test::ReadFile(path);
  const auto catalog = MessageCatalog::Read(image);
  ASSERT_TRUE(catalog);
  EXPECT_STREQ(catalog->Find("変換済"), "Converted");
  EXPECT_STREQ(catalog->Find("Quadrel CUI版 v%s\n"), "Quadrel console v%s\n");
  EXPECT_STREQ(catalog->Find("処理中(%d%%)"), "Processing (%d%%)");
}

}  // namespace
}  // namespace quadrel

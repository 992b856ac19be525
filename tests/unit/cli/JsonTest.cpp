// The JSON quadrelcmd writes, read back by the tests' own reader.
#include "cli/Json.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "cli/JsonOutput.h"
#include "tests/support/JsonReader.h"

namespace quadrel::cli {
namespace {

using test::JsonValue;

TEST(Json, StringsComeBackAsTheyWent) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"clip.mpg", "\"clip.mpg\""},
      {"a \"b\" \\c\\", "\"a \\\"b\\\" \\\\c\\\\\""},
      {"line\nfeed\r\ttab\x01\x7f", "\"line\\nfeed\\r\\ttab\\u0001\\u007f\""},
      {"変換済(iniファイル作成)", "\"変換済(iniファイル作成)\""},
      {"한국어 😀", "\"한국어 😀\""},
      // Bytes that are no UTF-8 (a file name in another code page; a lone continuation byte; an
      // overlong '/'; a surrogate in UTF-8 form): each one as its own escape.
      {"\x83\x4e\x83\x8a\x83\x62\x83\x76.mpg", "\"\\udc83N\\udc83\\udc8a\\udc83b\\udc83v.mpg\""},
      {"a\x80z", "\"a\\udc80z\""},
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
      {"cut \xe6\x97", "\"cut \\udce6\\udc97\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.text), c.json);
    EXPECT_EQ(JsonValue::Parse(JsonString(c.text)).text(), c.text);
  }
}

TEST(Json, ObjectsAndNumbers) {
  JsonObject object;
  // The size is 2^64 - 1, which neither a signed 64-bit integer nor a double holds exactly. The
  // rates are rounded to three decimals at most and lose trailing zeros: 29.97003 gives 29.97,
  // 23.97602 gives 23.976 and 25.0 gives 25.
  object.Text("path", "a.mpg")
      .TextOrNull("none", "")
      .Integer("exit_code", -3)
      .Unsigned("size", 18446744073709551615ULL)
      .UnsignedOrNull("bit_rate", std::nullopt)
      .Decimal("ntsc", 30000.0 / 1001)
      .Decimal("pal", 25.0)
      .Decimal("film", 24000.0 / 1001)
      .Decimal("unknown", std::nullopt)
      .Raw("aspect", JsonObject().Integer("code", 3).Text("name", "16:9").str());
  // Comparing the whole text also pins the member order to the order of the calls.
  EXPECT_EQ(object.str(),
            "{\"path\":\"a.mpg\",\"none\":null,\"exit_code\":-3,\"size\":18446744073709551615,"
            "\"bit_rate\":null,\"ntsc\":29.97,\"pal\":25,\"film\":23.976,\"unknown\":null,"
            "\"aspect\":{\"code\":3,\"name\":\"16:9\"}}");
  const JsonValue value = JsonValue::Parse(object.str());
  EXPECT_EQ(value["aspect"]["name"].text(), "16:9");
  EXPECT_TRUE(value["none"].is_null());
  EXPECT_EQ(value["exit_code"].integer(), -3);
}

TEST(Json, EveryStatusHasItsWord) {
  // This list is kept by hand: a status added to the enum is tested only once it is added here.
  const ItemStatus statuses[] = {
      ItemStatus::kConverted, ItemStatus::kListed,        ItemStatus::kAnalysed,
      ItemStatus::kRestored,  ItemStatus::kEmpty,         ItemStatus::kMissing,
      ItemStatus::kBadAspect, ItemStatus::kAtTarget,      ItemStatus::kNoTarget,
      ItemStatus::kNotVideo,  ItemStatus::kUnsupported,   ItemStatus::kFailed,
      ItemStatus::kNoBackup,  ItemStatus::kInvalidBackup,
  };
  std::set<std::string> words;
  for (const ItemStatus status : statuses) {
    words.insert(StatusWord(status));
  }
  // The set drops duplicates, so the sizes agree only if no two statuses share a word.
  EXPECT_EQ(words.size(), std::size(statuses));
  // The aspect and backup file stay unset here and must come out as null.
  ItemRecord missing;
  missing.path = "gone.mpg";
  missing.status = ItemStatus::kMissing;
  missing.exit_code = 2;
  missing.message = "ファイルが見つかりません";
  const JsonValue value = JsonValue::Parse(ItemJson(missing));
  EXPECT_EQ(value["format_version"].integer(), kJsonFormatVersion);
  EXPECT_EQ(value["type"].text(), "file");
  EXPECT_EQ(value["status"].text(), "missing");
  EXPECT_TRUE(value["aspect"].is_null());
  EXPECT_TRUE(value["backup_file"].is_null());
}

}  // namespace
}  // namespace quadrel::cli

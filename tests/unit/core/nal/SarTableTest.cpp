/*
 * Covers the automatic aspect swap and the text forms of aspect codes. The swap cases go from
 * picture size and current code to a kind and a target code; the name cases go from code to text
 * and back, so the texts must stay parseable.
 */
#include "core/nal/SarTable.h"

#include <gtest/gtest.h>

namespace quadrel::nal {
namespace {

// 4:3 <-> 16:9 by the display aspect of the cropped picture, to the table entry nearest the other
// shape within 3 %.
TEST(SarTable, AutomaticTargetSwapsFourThreeAndSixteenNine) {
  using Kind = AspectIdcTarget::Kind;
  struct Case {
    PictureSize size;
    uint8_t current;
    SampleAspect extended;
    Kind kind;
    // Without a swap the target repeats the current code, for kKeep and kNoEntry alike.
    uint8_t target;
  };
  // Display aspect is width / height times the sample aspect. 1440x1080 at code 14 (4:3) gives
  // 1.333 * 1.333 = 1.78, so 16:9; the 4:3 shape then needs 1:1, code 1. For 1920x1080, 4:3 would
  // need a sample aspect of 0.75.
  const Case cases[] = {
      {{1440, 1080}, 14, {}, Kind::kSwap, 1},  // 16:9 -> 4:3
      {{1440, 1080}, 1, {}, Kind::kSwap, 14},  // 4:3 -> 16:9
      {{720, 480}, 3, {}, Kind::kSwap, 5},     // 10:11 (1.36) -> 40:33 (1.82)
      {{720, 480}, 5, {}, Kind::kSwap, 3},
      {{720, 576}, 2, {}, Kind::kSwap, 4},  // 12:11 -> 16:11
      {{720, 576}, 4, {}, Kind::kSwap, 2},
      {{704, 480}, 3, {}, Kind::kSwap, 5},          // the 704-sample width: 1.33 exactly
      {{1920, 1080}, 1, {}, Kind::kNoEntry, 1},     // 16:9, nothing near 4:3
      {{720, 480}, 1, {}, Kind::kKeep, 1},          // 1.5: neither
      {{1280, 720}, 0, {}, Kind::kKeep, 0},         // unspecified
      {{1280, 720}, 200, {}, Kind::kKeep, 200},     // reserved
      {{1440, 1080}, 255, {4, 3}, Kind::kSwap, 1},  // Extended_SAR 4:3 reads as 16:9
      {{1440, 1080}, 255, {0, 0}, Kind::kKeep, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " at " +
                 std::to_string(c.current));
    const AspectIdcTarget target = AutomaticAspectIdc(c.size, c.current, c.extended);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.aspect_ratio_idc, c.target);
  }
  // The wanted shape is named even where no table entry reaches it; it is null when the picture is
  // neither shape.
  EXPECT_STREQ(AutomaticAspectIdc({1920, 1080}, 1).wanted, "4:3");
  EXPECT_STREQ(AutomaticAspectIdc({720, 480}, 3).wanted, "16:9");
  EXPECT_EQ(AutomaticAspectIdc({720, 480}, 1).wanted, nullptr);
}

TEST(SarTable, NamesAndTheirCodes) {
  EXPECT_EQ(AspectIdcName(0), "Unspecified(0)");
  EXPECT_EQ(AspectIdcName(3), "SAR 10:11(3)");
  EXPECT_EQ(AspectIdcName(16), "SAR 2:1(16)");
  EXPECT_EQ(AspectIdcName(17), "reserved(17)");
  EXPECT_EQ(AspectIdcName(255, {185, 100}), "Extended_SAR 185:100(255)");

  EXPECT_EQ(AspectIdcText(14, {1440, 1080}), "16:9 SAR 4:3(14)");
  EXPECT_EQ(AspectIdcText(3, {720, 480}), "4:3 SAR 10:11(3)");
  // 720 / 480 is 1.5, too far from both shapes, so the ratio is printed as a number.
  EXPECT_EQ(AspectIdcText(1, {720, 480}), "1.50:1 SAR 1:1(1)");
  EXPECT_EQ(AspectIdcText(0, {720, 480}), "Unspecified(0)");

  // Both forms must parse back, with and without the leading display shape.
  for (int32_t code = 0; code <= kLastTableAspect; ++code) {
    const auto idc = static_cast<uint8_t>(code);
    EXPECT_EQ(AspectIdcFromName(AspectIdcName(idc)), code);
    EXPECT_EQ(AspectIdcFromName(AspectIdcText(idc, {1440, 1080})), code);
  }
  // Near misses are refused: a missing code, a stray space, a doubled part, or codes outside the
  // table.
  for (const char* other : {"", "4:3", "SAR 4:3", "16:9 SAR 4:3(14) ", "16:9  SAR 4:3(14)",
                            "x SAR 1:1(1) SAR 1:1(1)", "reserved(17)", "Extended_SAR 1:1(255)"}) {
    EXPECT_EQ(AspectIdcFromName(other), kNoSuchAspectIdc) << other;
  }
}

}  // namespace
}  // namespace quadrel::nal

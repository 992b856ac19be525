// The aspect a movie declares besides the stream and the values its fields take: the
// pixel-aspect box's spacings are the new sample aspect; the track header's width becomes the new
// display width only where it held the shown one (not where a QuickTime writer put the coded
// width), its height never changes; QuickTime's aperture widths scale with the aspect.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/mp4/TrackShape.h"

namespace quadrel::test {
namespace {

constexpr uint32_t kOne = 65536;  // 1.0 in 16.16

struct Track {
  std::optional<std::pair<uint32_t, uint32_t>> pasp;
  std::optional<uint32_t> display_width;  // 16.16
  uint32_t display_height = 0;            // 16.16
  std::optional<uint32_t> aperture_width;
};

mp4::VideoTrackBoxes Boxes(const Track& track) {
  mp4::VideoTrackBoxes boxes;
  if (track.pasp) {
    boxes.entry.pixel_aspect = mp4::PixelAspectBox{300, track.pasp->first, track.pasp->second};
  }
  if (track.display_width) {
    boxes.display_width = mp4::WordField{100, *track.display_width};
    boxes.display_height = track.display_height;
  }
  if (track.aperture_width) {
    boxes.clean_aperture_width = mp4::WordField{400, *track.aperture_width};
    boxes.production_aperture_width = mp4::WordField{420, *track.aperture_width};
  }
  return boxes;
}

// "name value>new" for each field, in file order.
std::string Fields(const Track& track, const AspectPlan& plan) {
  std::string text;
  for (const ContainerField& field : mp4::AspectFieldsOf(Boxes(track), plan)) {
    text += std::string(field.name) + " " + std::to_string(field.value) + ">" +
            std::to_string(field.new_value) + "; ";
  }
  return text;
}

TEST(TrackShape, DeclaredSampleAspect) {
  struct Case {
    const char* what;
    Track track;
    Ratio declared;  // for 1440 x 1080
  };
  const Case cases[] = {
      {"the pixel-aspect box", {{{8, 6}}, 1440 * kOne, 1080 * kOne, {}}, {4, 3}},
      {"the pixel-aspect box before the track header",
       {{{1, 1}}, 1920 * kOne, 1080 * kOne, {}},
       {1, 1}},
      {"a display width", {{}, 1920 * kOne, 1080 * kOne, {}}, {4, 3}},
      {"the picture's own width", {{}, 1440 * kOne, 1080 * kOne, {}}, {}},
      {"a display width at another height", {{}, 1920 * kOne, 540 * kOne, {}}, {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mp4::DeclaredSampleAspect(Boxes(c.track), 1440, 1080), c.declared);
  }
}

TEST(TrackShape, ValuesForTheTarget) {
  struct Case {
    const char* what;
    Track track;
    AspectPlan plan;
    std::string fields;
  };
  const AspectPlan to_square{1440, 1080, {4, 3}, {1, 1}};
  const Case cases[] = {
      {"an MP4 writer's",
       {{{4, 3}}, 1920 * kOne, 1080 * kOne, {}},
       to_square,
       "tkhd width 125829120>94371840; pasp hSpacing 4>1; pasp vSpacing 3>1; "},
      // The display width of 16:11 samples is no whole number; the new one is rounded as writers
      // round it.
      {"a fraction of a pixel",
       {{{16, 11}}, 68634065, 576 * kOne, {}},
       {720, 576, {16, 11}, {12, 11}},
       "tkhd width 68634065>51475549; pasp hSpacing 16>12; pasp vSpacing 11>11; "},
      {"a QuickTime writer's coded width",
       {{{4, 3}}, 1440 * kOne, 1080 * kOne, 1920 * kOne},
       to_square,
       "tkhd width 94371840>94371840; pasp hSpacing 4>1; pasp vSpacing 3>1; "
       "tapt clef width 125829120>94371840; tapt prof width 125829120>94371840; "},
      {"square samples shown by a display width alone",
       {{}, 1440 * kOne, 1080 * kOne, {}},
       {1440, 1080, {}, {4, 3}},
       "tkhd width 94371840>125829120; "},
      {"a track header at another height",
       {{}, 1920 * kOne, 540 * kOne, {}},
       to_square,
       "tkhd width 125829120>125829120; "},
      {"a target of no sample aspect",
       {{{4, 3}}, 1920 * kOne, 1080 * kOne, {}},
       {1440, 1080, {4, 3}, {}},
       "tkhd width 125829120>125829120; pasp hSpacing 4>4; pasp vSpacing 3>3; "},
      {"the target's already",
       {{{8, 6}}, 1920 * kOne, 1080 * kOne, {}},
       {1440, 1080, {4, 3}, {4, 3}},
       "tkhd width 125829120>125829120; pasp hSpacing 8>8; pasp vSpacing 6>6; "},
      {"no fields", {}, to_square, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fields(c.track, c.plan), c.fields);
  }
}

TEST(TrackShape, ChangesAndListLines) {
  ContainerField field{"tkhd width", 0x1234, 4, 1920u * kOne, 1440u * kOne, 16};
  std::vector<FieldChange> changes;
  AppendFieldChanges(field, changes);
  // 07 80 00 00 to 05 A0 00 00: the two bytes that differ, whole bytes each.
  EXPECT_EQ(changes,
            (std::vector<FieldChange>{{0x1234, 0x07, 0x05, 0xFF}, {0x1235, 0x80, 0xA0, 0xFF}}));
  EXPECT_EQ(ContainerFieldListLine(field), "        4660 00001234 tkhd width 1920");
  field.value = 68634065;
  EXPECT_EQ(ContainerFieldListLine(field), "        4660 00001234 tkhd width 1047.2727");
  const ContainerField spacing{"pasp hSpacing", 7, 4, 16, 16, 0};
  changes.clear();
  AppendFieldChanges(spacing, changes);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(ContainerFieldListLine(spacing), "           7 00000007 pasp hSpacing 16");
}

}  // namespace
}  // namespace quadrel::test

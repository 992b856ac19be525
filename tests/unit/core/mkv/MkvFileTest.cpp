// Matroska files built element by element: which track is followed and which codec it names,
// every frame of it found from block header to block header whatever the lacing or the cluster's
// size, the damaged structures refused before anything else (a file cut short within its last
// cluster taken up to its end), the CRC-32 put right from the changes alone, and the display size
// set for a new aspect within its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/mkv/Blocks.h"
#include "core/mkv/Checksums.h"
#include "core/mkv/DisplaySize.h"
#include "core/mkv/MkvFile.h"
#include "core/mkv/Segment.h"
#include "tests/support/EbmlBuilder.h"
#include "tests/support/OpenedBytes.h"

namespace quadrel::test {
namespace {

// Element IDs as they stand in the file, with the leading bits that tell their length: 0x1F begins
// an ID of four bytes, while 0xA3 is a whole ID of one byte.
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kSimpleBlock = 0xA3;

// A built file opened as the conversion opens it.
class Opened : public OpenedBytes {
public:
  explicit Opened(const Bytes& bytes) : OpenedBytes(bytes, "clip.mkv") {}
};

// A frame that tells itself from every other: its number, then `size` - 2 bytes.
Bytes Frame(uint8_t number, size_t size = 40) {
  // The size has to be at least 2, as the two bytes below are written without a check. For the
  // numbers used here the filling is never 0xF7 (13 gives 92, and 99 gives 694, whose low byte is
  // 182), so that value marks a frame's start and Places cannot match inside another frame.
  Bytes frame(size, static_cast<uint8_t>(number * 7 + 1));
  frame[0] = 0xF7;
  frame[1] = number;
  return frame;
}

Bytes Simple(const std::vector<Bytes>& frames, Lacing lacing = Lacing::kNone, uint64_t track = 1) {
  return EbmlElement(kSimpleBlock, BlockData(track, frames, lacing));
}

// A track that differs from the builder's default in its number only.
MkvTrack Numbered(uint64_t number) {
  MkvTrack track;
  track.number = number;
  return track;
}

// What one pass over a file gives. `frames` is filled only when `found` is kYes, and `found` stays
// kNo when the file is not taken as Matroska at all.
struct Walked {
  Found found = Found::kNo;
  VideoTrack track;
  StructureDamage damage;
  std::vector<Span> frames;
};

// Goes over the bytes in two passes: FindVideo picks the track and reports damage, then, only if
// it found one, the segment head is read again and the blocks are walked to collect where the
// track's frames lie.
Walked Walk(const Bytes& bytes) {
  Opened opened(bytes);
  Walked walked;
  const auto file = mkv::OpenMkvFile(opened.source());
  if (!file) {
    return walked;
  }
  // Names no codec whatever it is fed, so a codec that comes out of FindVideo was named by the
  // track's own entry.
  class NoRecogniser final : public CodecRecogniser {
  public:
    CodecId Feed(uint32_t, bool, std::span<const uint8_t>) override { return CodecId::kNone; }
  } recogniser;
  walked.found = file->FindVideo(CodecSet{CodecId::kAvc, CodecId::kHevc, CodecId::kMpegVideo},
                                 recogniser, walked.track);
  walked.damage = file->damage();
  if (walked.found == Found::kYes) {
    mkv::SegmentHead head;
    mkv::Damage damage;
    // The set holds just the codec found above, so the head settles on a track of that codec.
    // `head.video` is used below without a check, which relies on FindVideo having answered kYes
    // for the same bytes.
    mkv::ReadSegmentHead(opened.source(), CodecSet{walked.track.codec}, head, damage);
    mkv::BlockWalk blocks(opened.source(), head.bounds, head.video->number);
    blocks.Walk([&](const Span& frame, const mkv::Element&) {
      walked.frames.push_back(frame);
      return true;
    });
  }
  return walked;
}

// Where each of `frames` lies in `bytes`.
std::vector<Span> Places(const Bytes& bytes, const std::vector<Bytes>& frames) {
  std::vector<Span> places;
  for (const Bytes& frame : frames) {
    // Takes the first match, so the frames have to differ from one another. A frame that is not in
    // the bytes gets the position bytes.size(), which no frame that was really found can have.
    const auto at = std::search(bytes.begin(), bytes.end(), frame.begin(), frame.end());
    places.push_back({static_cast<uint64_t>(at - bytes.begin()), frame.size()});
  }
  return places;
}

TEST(MkvFile, FindsEveryFrameFromBlockHeaderToBlockHeader) {
  std::vector<Bytes> ours;
  for (uint8_t i = 0; i < 14; ++i) {
    // The remainder is taken before 30 is added: for 12, 1164 % 300 = 264 and the size is 294.
    // Xiph lacing writes that as two bytes, 255 and 39, so the reader has to add them up.
    ours.push_back(Frame(i, 30 + 97u * i % 300));  // a Xiph size of 255 and more among them
  }
  // Belongs to track 2 and is left out of `ours`: a walk that ignored the track number would
  // report one frame too many.
  const Bytes other = Frame(99);
  const auto cut = [&](size_t from, size_t to) {
    return std::vector<Bytes>(ours.begin() + static_cast<ptrdiff_t>(from),
                              ours.begin() + static_cast<ptrdiff_t>(to));
  };
  // The first cluster mixes the forms: frame 0 alone, the other track's block, frames 1 to 3
  // laced, and frame 4 in a Block (0xA1) inside a BlockGroup (0xA0) instead of a SimpleBlock.
  Bytes first = Simple({ours[0]});
  for (const Bytes& element : {Simple({other}, Lacing::kNone, 2), Simple(cut(1, 4), Lacing::kXiph),
                               EbmlElement(0xA0, EbmlElement(0xA1, BlockData(1, {ours[4]})))}) {
    first.insert(first.end(), element.begin(), element.end());
  }
  // EBML lacing stores the first size and then differences: frames 5 to 7 have 215, 312 and 109
  // bytes, so 215 and +97 are written and the last size is what remains.
  Bytes second = Simple(cut(5, 8), Lacing::kEbml);
  // Fixed lacing stores no sizes and divides the block evenly, so both frames need the same
  // length. Frames 8 and 9 are therefore made anew with 50 bytes and replaced in `ours` below,
  // which must list what the file holds.
  const Bytes fixed = Simple({Frame(8, 50), Frame(9, 50)}, Lacing::kFixed);
  second.insert(second.end(), fixed.begin(), fixed.end());
  ours[8] = Frame(8, 50);
  ours[9] = Frame(9, 50);
  const Bytes third = Simple(cut(10, 14), Lacing::kXiph);
  struct Case {
    const char* what;
    std::vector<Bytes> clusters;
    bool unknown_segment;
  };
  // The same three clusters under different headers. With an unknown size nothing tells where a
  // cluster ends but the start of the next one or the end of the file, so the walk has to notice
  // the next cluster's ID among the blocks.
  const Case cases[] = {
      {"clusters of known size",
       {EbmlElement(kCluster, first), EbmlElement(kCluster, second), EbmlElement(kCluster, third)},
       false},
      {"clusters of unknown size, a live recording's",
       {EbmlElement(kCluster, first, 8, true), EbmlElement(kCluster, second, 1, true),
        EbmlElement(kCluster, third, 8, true)},
       true},
      {"sizes of eight bytes",
       {EbmlElement(kCluster, first, 8), EbmlElement(kCluster, second, 8),
        EbmlElement(kCluster, third, 8)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file =
        BuildMkv({MkvTrack{}, Numbered(2)}, c.clusters, "matroska", c.unknown_segment);
    const Walked walked = Walk(file);
    ASSERT_EQ(walked.found, Found::kYes);
    EXPECT_EQ(walked.track.codec, CodecId::kMpegVideo);
    // Compares positions and sizes in file order, so a lost, doubled or shifted frame fails, and
    // so does one from track 2.
    EXPECT_EQ(walked.frames, Places(file, ours));
  }
}

TEST(MkvFile, FollowsTheFirstVideoTrackOfAConvertedCodec) {
  // Type 1 is video and 2 is audio in Matroska.
  const auto track = [](uint64_t number, const char* codec_id, uint64_t type = 1) {
    MkvTrack made;
    made.number = number;
    made.codec_id = codec_id;
    made.type = type;
    return made;
  };
  struct Case {
    const char* what;
    std::vector<MkvTrack> tracks;
    std::string doc_type;
    Found found;
    CodecId codec;
    CodecId other;
  };
  // A video track with a codec that is not converted is passed over while a later one fits, and
  // `other` stays kNone then. If none fits, `other` names the codec that was met. Another document
  // type is not looked into: its MPEG-2 track is not reported in either field.
  const Case cases[] = {
      {"audio, VP9, then H.264",
       {track(1, "A_AAC", 2), track(2, "V_VP9"), track(3, "V_MPEG4/ISO/AVC")},
       "matroska",
       Found::kYes,
       CodecId::kAvc,
       CodecId::kNone},
      {"HEVC",
       {track(1, "V_MPEGH/ISO/HEVC")},
       "matroska",
       Found::kYes,
       CodecId::kHevc,
       CodecId::kNone},
      {"MPEG-1",
       {track(1, "V_MPEG1")},
       "matroska",
       Found::kYes,
       CodecId::kMpegVideo,
       CodecId::kNone},
      {"WebM's VP8", {track(1, "V_VP8")}, "webm", Found::kNo, CodecId::kNone, CodecId::kVp8},
      {"WebM's AV1", {track(1, "V_AV1")}, "webm", Found::kNo, CodecId::kNone, CodecId::kAv1},
      {"MPEG-4 Part 2",
       {track(1, "V_MPEG4/ISO/ASP")},
       "matroska",
       Found::kNo,
       CodecId::kNone,
       CodecId::kMpeg4Visual},
      {"another document type",
       {track(1, "V_MPEG2")},
       "other",
       Found::kNo,
       CodecId::kNone,
       CodecId::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No clusters are built, so the answer rests on the track entries alone.
    const Walked walked = Walk(BuildMkv(c.tracks, {}, c.doc_type));
    EXPECT_EQ(walked.found, c.found);
    EXPECT_EQ(walked.track.codec, c.codec);
    EXPECT_EQ(walked.track.other_codec, c.other);
  }
}

TEST(MkvFile, RefusesADamagedStructureAndTakesAFileCutShortUpToItsEnd) {
  const Bytes blocks = Simple({Frame(1), Frame(2)}, Lacing::kXiph);
  Bytes past_block = Simple({Frame(3)});
  // The top bit marks a size of one byte, which leaves 0x7E = 126, while the block really holds 4
  // + 40 = 44 bytes. 0xFF would not do, as it stands for an unknown size.
  past_block[1] = 0xFF - 1;  // a size of 126 bytes: past its cluster
  Bytes bad_lace = blocks;
  // Byte 7 follows the ID, the size, the track number, two bytes of time, the flags and the frame
  // count. It said 40; with 200 the first frame alone is longer than the 80 bytes both frames
  // have.
  bad_lace[7] = 200;  // the Xiph size of the first frame past the block
  const Bytes cues = EbmlElement(0x1C53BB6B, Bytes(10, 0));
  const auto file = [&](const std::vector<Bytes>& clusters) {
    return BuildMkv({MkvTrack{}}, clusters);
  };
  Bytes unlaced = Simple({Frame(3)});
  const Bytes fourth = Simple({Frame(4)});
  unlaced.insert(unlaced.end(), fourth.begin(), fourth.end());
  Bytes cut = file({EbmlElement(kCluster, blocks), EbmlElement(kCluster, unlaced)});
  // Frame 4 has 40 bytes, so ten of them are left.
  cut.resize(cut.size() - 30);  // within the last frame of the last cluster
  Bytes cues_cut = file({EbmlElement(kCluster, blocks), cues});
  // The cues follow the last cluster, and a cut there is refused: only a cut within the last
  // cluster is taken as a file that simply ends early.
  cues_cut.resize(cues_cut.size() - 3);
  struct Case {
    const char* what;
    Bytes bytes;
    Found found;
    const char* unit;
    size_t frames;
  };
  const Case cases[] = {
      {"a block past its cluster", file({EbmlElement(kCluster, past_block)}), Found::kDamaged,
       "SimpleBlock", 0},
      {"lace sizes past their block", file({EbmlElement(kCluster, bad_lace)}), Found::kDamaged,
       "SimpleBlock", 0},
      {"cut within the last cluster", cut, Found::kYes, "", 4},
      {"cut within the cues", cues_cut, Found::kDamaged, "Cues", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked walked = Walk(c.bytes);
    EXPECT_EQ(walked.found, c.found);
    if (c.found == Found::kDamaged) {
      EXPECT_EQ(walked.damage.unit, c.unit);
    }
    EXPECT_EQ(walked.frames.size(), c.frames);
    if (!walked.frames.empty()) {
      // Reached by the file cut in its last cluster: its fourth frame is kept but shortened, so
      // that it ends exactly where the file does.
      EXPECT_EQ(walked.frames.back().position + walked.frames.back().size, c.bytes.size());
    }
  }
}

TEST(MkvChecksums, TheNewCrcFollowsFromTheChangesAlone) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 31 + 7);
  }
  // Positions count from the start of the file and the data begins at 100, so 4000 is data[3900].
  // Two changes are neighbours and one lies far off, to cover both short and long gaps.
  const std::vector<FieldChange> changes = {
      {100, data[0], 0x5A, 0xFF}, {101, data[1], 0x00, 0xFF}, {4000, data[3900], 0x13, 0x0F}};
  Bytes changed = data;
  for (const FieldChange& change : changes) {
    changed[change.position - 100] = change.value;
  }
  std::vector<FieldChange> found = changes;
  for (FieldChange& change : found) {
    change.former = data[change.position - 100];
  }
  // For data of equal length, the XOR of two CRCs depends only on the bits that differ, so the old
  // CRC and the changes are enough. Start and length are needed because a change counts by how
  // many bytes follow it: 5000 - 3901 = 1099 for the one at 4000.
  EXPECT_EQ(mkv::Crc32(data) ^ mkv::Crc32Delta(found, 100, data.size()), mkv::Crc32(changed));
  // The well-known check value of CRC-32 for the digits 1 to 9, which pins down the polynomial and
  // the bit order; the line above would also hold for another CRC used on both sides.
  EXPECT_EQ(mkv::Crc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

TEST(MkvDisplaySize, TakesTheNewAspectWithinItsBytes) {
  struct Case {
    const char* what;
    uint64_t width;
    uint64_t height;
    std::optional<uint64_t> display_width;
    std::optional<uint64_t> display_height;
    std::optional<uint64_t> unit;
    int bytes;
    Ratio shown;  // as found
    Ratio target;
    std::vector<uint64_t> new_values;  // the fields' in file order
    bool shows;
  };
  // The display ratio wanted is pixel width times target over pixel height. In the first case 1440
  // * 1 / 1 gives 1440 beside the kept 1080. For 720x576 at 16:11, 720 * 16 / 11 is no whole
  // number, so the ratio 20:11 is scaled by 52, the largest factor that keeps the height within
  // 576. With one-byte fields, a kept height of 250 would need a width of about 454, so the width
  // 200 stays and the height becomes 200 * 11 / 20 = 110.
  const Case cases[] = {
      {"pixels, the width for the height",
       1440,
       1080,
       1920,
       1080,
       std::nullopt,
       0,
       {4, 3},
       {1, 1},
       {1440, 1080},
       true},
      {"an exact ratio", 720, 576, 20, 11, 3, 0, {16, 11}, {12, 11}, {15, 11}, true},
      {"a ratio where the width would round",
       720,
       576,
       1024,
       576,
       std::nullopt,
       0,
       {64, 45},
       {16, 11},
       {20 * 52, 11 * 52},
       true},
      {"the height for the width kept, in one byte",
       720,
       576,
       200,
       250,
       std::nullopt,
       1,
       {16, 25},
       {16, 11},
       {200, 110},
       true},
      {"no display size: the default, square",
       1920,
       1080,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       0,
       {1, 1},
       {4, 3},
       {},
       false},
      {"no display size, the shape unknown",
       1920,
       1080,
       std::nullopt,
       std::nullopt,
       4,
       0,
       {},
       {4, 3},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mkv::TrackEntry track;
    track.pixel_width = c.width;
    track.pixel_height = c.height;
    track.display_unit = c.unit.value_or(0);
    // 0 in the table stands for fields of two bytes, which hold values up to 65535; one byte ends
    // at 255.
    const auto size = static_cast<uint32_t>(c.bytes == 0 ? 2 : c.bytes);
    if (c.display_width) {
      // The positions 100 and 110 are made up, as no file is read here; they only put the width
      // before the height, the order in which the new values are expected.
      track.display_width = mkv::UnsignedField{100, size, *c.display_width};
    }
    if (c.display_height) {
      track.display_height = mkv::UnsignedField{110, size, *c.display_height};
    }
    const auto w = static_cast<uint32_t>(c.width);
    const auto h = static_cast<uint32_t>(c.height);
    EXPECT_EQ(mkv::DeclaredSampleAspect(track, w, h), c.shown);
    const AspectPlan plan{w, h, c.shown, c.target};
    std::vector<uint64_t> values;
    for (const ContainerField& field : mkv::DisplayFields(track, plan)) {
      values.push_back(field.new_value);
    }
    EXPECT_EQ(values, c.new_values);
    // Without display fields there is nothing to rewrite. The square default then contradicts a
    // target of 4:3, while an unknown shape (unit 4) contradicts none and counts as showing it.
    EXPECT_EQ(mkv::ShowsTarget(track, plan), c.shows);
  }
}

}  // namespace
}  // namespace quadrel::test

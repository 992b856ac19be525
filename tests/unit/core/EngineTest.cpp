#include "core/Engine.h"

#include <gtest/gtest.h>

#include "core/ProgressText.h"
#include "tests/support/FaultPlan.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

using PS = PacketSyntax;

// Headers that start at 2056 and 4104 in a 4:3, 29.97 Hz program stream.
TEST_F(EngineTest, BackupFileExample) {
  StreamBuilder s;
  s.Pack().PadTo(2056 - 14);
  ASSERT_EQ(s.NextPayloadOffset(), 2056u);
  s.Packet(kVideo, Concat({Header43(), PictureData(2000)}));
  s.PadTo(4104 - 14).Packet(kVideo, Concat({Header43(), PictureData(100)})).EndCode();

  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.headers_changed, 2u);
  EXPECT_EQ(out.backup, "36\r\n2063\r\n4111\r\n");
  EXPECT_EQ(ChangedPositions(s.bytes(), out.video), (std::vector<uint64_t>{2063, 4111}));
  EXPECT_EQ(out.video[2063], 0x34);
  EXPECT_EQ(out.video[4111], 0x34);
}

// 00 00 01 B3 | 2D 01 in one video packet, an audio packet, then E0 24 in the next video packet.
TEST_F(EngineTest, HeaderSplitBetweenVideoPacketsWithAudioBetween) {
  const Bytes header = Header43();
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({header, PictureData(300)}));
  s.Pack().Packet(kVideo, Concat({PictureData(200), Bytes(header.begin(), header.begin() + 6)}));
  s.Packet(kAudio, Concat({PictureData(50), header, PictureData(50)}));
  const uint64_t later = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Bytes(header.begin() + 6, header.end()), PictureData(300)}));
  s.EndCode();

  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(ChangedPositions(s.bytes(), out.video), (std::vector<uint64_t>{first + 7, later + 1}));
  EXPECT_EQ(out.backup, BackupText(36, {first + 7, later + 1}));

  RemoveSideFiles();
  const Outcome listed = Convert(s.bytes(), 3, FLAG_LIST_HEADERS);
  ASSERT_TRUE(listed.list.has_value());
  char expected[640];  // the path can be long (a Windows temporary folder)
  std::snprintf(expected, sizeof expected,
                "%s sequence header list\r\n"
                "%12llu %08llx 2d 01 e0 24 (-)\r\n"
                "%12llu %08llx 2d 01 e0 24 (*)\r\n",
                video_path_.c_str(), static_cast<unsigned long long>(first + 7),
                static_cast<unsigned long long>(first + 7),
                static_cast<unsigned long long>(later + 1),
                static_cast<unsigned long long>(later + 1));
  EXPECT_EQ(*listed.list, expected);
}

TEST_F(EngineTest, OnlyMatchingHeadersOfStreamE0Change) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  s.Pack().Packet(kAudio, Concat({PictureData(10), Header43()}));
  s.Packet(kOtherVideo, Concat({Header43(), PictureData(10)}));
  s.Packet(kPrivate, Concat({Header43(), PictureData(10)}));
  s.Pack().Packet(kVideo, Concat({SequenceHeader(720, 576, 2, 4), PictureData(10),     // size
                                  SequenceHeader(720, 480, 2, 3), PictureData(10)}));  // rate
  const uint64_t already = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({SequenceHeader(720, 480, 3, 4), PictureData(10)}));
  const uint64_t last = s.NextPayloadOffset() + 5;
  s.Packet(kVideo, Concat({PictureData(5), SequenceHeader(720, 480, 0xF, 4), PictureData(10)}));

  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  // A header that already carries the target is written again and recorded all the same. Both
  // later headers carried other codes than the first (3 and 15): each line keeps its own byte.
  EXPECT_EQ(out.backup, MixedBackupText(36, {{first + 7}, {already + 7, 0x34}, {last + 7, 0xF4}}));
  EXPECT_EQ(ChangedPositions(s.bytes(), out.video), (std::vector<uint64_t>{first + 7, last + 7}));
  EXPECT_EQ(out.video[last + 7], 0x34);
}

// Every kind of pack and packet header the walk meets in real files.
TEST_F(EngineTest, PackAndPacketSyntaxes) {
  struct Case {
    const char* name;
    PackKind pack;
    int pack_stuffing;
    PacketSyntax syntax;
  };
  const Case cases[] = {
      {"MPEG-1 packs (12 bytes), PTS", PackKind::kMpeg1, 0, PS::Mpeg1()},
      {"MPEG-1, stuffing + STD + PTS/DTS", PackKind::kMpeg1, 0,
       PS::Mpeg1(PS::Stamps::kPtsDts, 3, true)},
      {"MPEG-1, no time stamps (0x0F)", PackKind::kMpeg1, 0, PS::Mpeg1(PS::Stamps::kNone)},
      {"MPEG-1, STD + 0x0F", PackKind::kMpeg1, 0, PS::Mpeg1(PS::Stamps::kNone, 0, true)},
      {"MPEG-2 packs with 3 stuffing bytes", PackKind::kMpeg2, 3, PS::Mpeg2()},
      {"MPEG-2 packs with 7 stuffing bytes", PackKind::kMpeg2, 7, PS::Mpeg2()},
      {"MPEG-2, long PES header", PackKind::kMpeg2, 0, PS::Mpeg2(40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSideFiles();
    StreamBuilder s;
    s.Pack(c.pack, c.pack_stuffing);
    const uint64_t first = s.NextPayloadOffset(c.syntax);
    s.Packet(kVideo, Concat({Header43(), PictureData(200)}), c.syntax);
    s.Pack(c.pack, c.pack_stuffing).Packet(kAudio, PictureData(300), c.syntax);
    s.Pack(c.pack, c.pack_stuffing);
    const uint64_t second = s.NextPayloadOffset(c.syntax) + 50;
    s.Packet(kVideo, Concat({PictureData(50), Header43(), PictureData(200)}), c.syntax);
    s.EndCode();

    const Outcome out = Convert(s.bytes(), 3);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(out.backup, BackupText(36, {first + 7, second + 7}));
    EXPECT_EQ(ChangedPositions(s.bytes(), out.video),
              (std::vector<uint64_t>{first + 7, second + 7}));
  }
}

// Bytes of a packet header are no payload: a header among the optional bytes of a PES header is
// not scanned, and an MPEG-1 packet header that does not parse keeps its packet out of the scan.
TEST_F(EngineTest, PacketHeaderBytesAreNotScanned) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(20)}));
  // '10' flags | PTS only | PES_header_data_length 13: the PTS, then a header, then payload.
  const Bytes header = Header43();
  const Bytes pes_fields = Concat(
      {{0x81, 0x80, 13, 0x21, 0x00, 0x01, 0x00, 0x01}, Bytes(header.begin(), header.begin() + 8)});
  s.PacketWithLength(kVideo, static_cast<uint16_t>(pes_fields.size() + 30),
                     Concat({pes_fields, PictureData(30)}));
  // MPEG-1 syntax whose first byte is neither stuffing, STD, a time stamp nor 0x0F.
  s.PacketWithLength(kVideo, 13, Concat({{0x47}, Header43()}));
  s.EndCode();
  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.backup, BackupText(36, {first + 7}));
  EXPECT_EQ(ChangedPositions(s.bytes(), out.video), (std::vector<uint64_t>{first + 7}));
}

// Stuffing of zero bytes between packs (VideoCD puts 20 after each audio pack).
TEST_F(EngineTest, ZeroStuffingBetweenPacks) {
  struct Case {
    const char* name;
    Bytes after_zeros;  // what follows the zeros
    int32_t rc;
  };
  const Case cases[] = {
      {"a pack follows", {0x00, 0x00, 0x01, 0xBA}, RC_BACKUP_CREATED},
      {"zeros to the end of the file", {}, RC_BACKUP_CREATED},
      {"junk follows", {0x47, 0x11}, RC_NO_START_CODE},
      {"00 01 follows (no start code)", {0x01, 0xBA}, RC_NO_START_CODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSideFiles();
    StreamBuilder s;
    s.Pack(PackKind::kMpeg1);
    const uint64_t first = s.NextPayloadOffset(PS::Mpeg1());
    s.Packet(kVideo, Concat({Header43(), PictureData(100)}), PS::Mpeg1());
    s.Pack(PackKind::kMpeg1).Packet(kAudio, PictureData(100), PS::Mpeg1());
    const uint64_t zeros = s.size();
    s.Zeros(c.after_zeros.size() == 2 && c.after_zeros[0] == 0x01 ? 1 : 20);
    uint64_t second = 0;
    if (c.after_zeros.size() == 4) {
      s.Pack(PackKind::kMpeg1);
      second = s.NextPayloadOffset(PS::Mpeg1());
      s.Packet(kVideo, Concat({Header43(), PictureData(100)}), PS::Mpeg1());
    } else {
      s.Raw(c.after_zeros);
    }
    const Outcome out = Convert(s.bytes(), 3);
    EXPECT_EQ(out.rc, c.rc);
    if (second != 0) {
      EXPECT_EQ(out.backup, BackupText(36, {first + 7, second + 7}));
    } else {
      EXPECT_EQ(out.backup, BackupText(36, {first + 7}));
    }
    if (c.rc == RC_NO_START_CODE) {
      EXPECT_EQ(out.fail_position, zeros + 4);
    }
  }
}

// A pack carrying two stuffing bytes its header does not announce: the walk lands on them.
TEST_F(EngineTest, DamagedStream) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  s.Pack();
  const uint64_t damaged = s.size();
  s.Raw({0xFF, 0xFF});
  const uint64_t second = s.NextPayloadOffset() + 10;
  s.Packet(kVideo, Concat({PictureData(10), Header43(), PictureData(100)})).EndCode();

  RecordingHooks hooks;
  const Outcome out =
      Convert(s.bytes(), 3, 0, kDefaultHeaderSearchLimit, kDefaultReadBlockSize, &hooks);
  EXPECT_EQ(out.rc, RC_NO_START_CODE);
  EXPECT_EQ(out.fail_position, damaged + 4);
  const auto errors = hooks.Of(HookEvent::Kind::kStreamIdError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].position, damaged + 4);
  EXPECT_EQ(errors[0].bytes[0], 0xFF);
  EXPECT_EQ(errors[0].bytes[1], 0xFF);
  EXPECT_EQ(errors[0].bytes[2], 0x00);
  // The change before the damage stays, and stays on record.
  EXPECT_EQ(out.backup, BackupText(36, {first + 7}));
  EXPECT_EQ(ChangedPositions(s.bytes(), out.video), (std::vector<uint64_t>{first + 7}));

  RemoveSideFiles();
  const Outcome searched = Convert(s.bytes(), 3, FLAG_AREA_SEARCH);
  EXPECT_EQ(searched.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(searched.backup, BackupText(36, {first + 7, second + 7}));
}

TEST_F(EngineTest, AreaSearch) {
  const auto stream_with_gap = [](const Bytes& gap, bool more_after) {
    StreamBuilder s;
    s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
    s.Raw(gap);
    if (more_after) {
      s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
    }
    return s.bytes();
  };
  const uint64_t gap_at = stream_with_gap({}, false).size();
  const uint64_t first = 14 + 14 + 7;
  const uint64_t second = gap_at + 300 + 14 + 14 + 7;
  struct Case {
    const char* name;
    Bytes gap;
    bool more_after;
    uint32_t limit;
    int32_t rc;
    uint64_t fail_position;
    std::vector<uint64_t> recorded;
  };
  const Case cases[] = {
      {"300 bytes without 00 00 01, limit 256",
       Bytes(300, 0x55),
       true,
       256,
       RC_SEARCH_LIMIT,
       gap_at + 255,
       {first}},
      {"300 bytes without 00 00 01, limit 512",
       Bytes(300, 0x55),
       true,
       512,
       RC_BACKUP_CREATED,
       0,
       {first, second}},
      {"limit 1: fails at the first step", Bytes(300, 0x55), true, 1, RC_SEARCH_LIMIT, 0, {}},
      {"limit 0: nothing tested either", Bytes(300, 0x55), true, 0, RC_SEARCH_LIMIT, 0, {}},
      {"no start code up to the end of the file",
       Bytes(200, 0x55),
       false,
       256,
       RC_BACKUP_CREATED,
       0,
       {first}},
      {"video start codes: searched past",
       Concat({{0x00, 0x00, 0x01, 0xB8},
               Bytes(146, 0x55),
               {0x00, 0x00, 0x01, 0x00},
               Bytes(146, 0x55)}),
       true,
       256,
       RC_BACKUP_CREATED,
       0,
       {first, second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSideFiles();
    const Bytes stream = stream_with_gap(c.gap, c.more_after);
    const Outcome out = Convert(stream, 3, FLAG_AREA_SEARCH, c.limit);
    EXPECT_EQ(out.rc, c.rc);
    if (c.rc == RC_SEARCH_LIMIT) {
      EXPECT_EQ(out.fail_position, c.fail_position);
    }
    // A backup file left without positions is removed.
    EXPECT_EQ(out.backup, c.recorded.empty()
                              ? std::nullopt
                              : std::optional<std::string>(BackupText(36, c.recorded)));
    EXPECT_EQ(ChangedPositions(stream, out.video), c.recorded);
  }
}

// A video start code where a pack or packet should be, without the area search.
TEST_F(EngineTest, StreamIdBelowB9FailsWithoutAreaSearch) {
  StreamBuilder s;
  s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
  const uint64_t gop = s.size();
  s.Raw({0x00, 0x00, 0x01, 0xB8, 0x12}).Pack().Packet(kVideo, Header43());
  RecordingHooks hooks;
  const Outcome out = Convert(s.bytes(), 3, 0, 256, kDefaultReadBlockSize, &hooks);
  EXPECT_EQ(out.rc, RC_NO_START_CODE);
  EXPECT_EQ(out.fail_position, gop + 4);
  ASSERT_EQ(hooks.Of(HookEvent::Kind::kStreamIdError).size(), 1u);
  EXPECT_EQ(hooks.Of(HookEvent::Kind::kStreamIdError)[0].bytes[2], 0x01);
}

// A program end code in the middle of a file (files joined end to end) is four bytes long.
TEST_F(EngineTest, ProgramEndCodeInTheMiddle) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)})).EndCode().Pack();
  const uint64_t second = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)})).EndCode();
  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.backup, BackupText(36, {first + 7, second + 7}));
}

// A packet longer than 65,535 bytes with a header at its very end, and a last packet cut short
// by the end of the file: both scanned as far as the file holds them.
TEST_F(EngineTest, LongAndCutShortPackets) {
  StreamBuilder s;
  s.Pack();
  const uint64_t payload = s.NextPayloadOffset();
  const size_t payload_size = 0xFFFF - 8;  // the length field says 65,535
  s.Packet(kVideo, Concat({Header43(), PictureData(payload_size - 24), Header43()}));
  const uint64_t late = payload + payload_size - 12;
  ASSERT_GT(late + 7 - (payload - 14), 65535u);
  s.Pack();
  const uint64_t cut = s.NextPayloadOffset() + 100;
  s.Packet(kVideo, Concat({PictureData(100), Header43(), PictureData(500)}));
  Bytes stream = s.bytes();
  stream.resize(static_cast<size_t>(cut + 8 + 50));  // the file ends inside the last packet

  const Outcome out = Convert(stream, 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.backup, BackupText(36, {payload + 7, late + 7, cut + 7}));
  EXPECT_EQ(out.video.size(), stream.size());
}

TEST_F(EngineTest, ConvertingTwice) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  const Outcome once = Convert(s.bytes(), 3);
  ASSERT_EQ(once.rc, RC_BACKUP_CREATED);
  const Outcome twice = Run(2);
  EXPECT_EQ(twice.rc, RC_DONE);
  EXPECT_EQ(twice.backup, once.backup);  // byte for byte
  EXPECT_EQ(twice.video[first + 7], 0x24);
  const Outcome thrice = Run(3);
  EXPECT_EQ(thrice.rc, RC_DONE);
  EXPECT_EQ(thrice.backup, BackupText(36, {first + 7}));
  EXPECT_EQ(thrice.video[first + 7], 0x34);
}

TEST_F(EngineTest, HeaderListMode) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  WriteText(ListPath(), "an older listing, longer than the new one\r\n\r\n\r\n\r\n\r\n\r\n");
  RecordingHooks hooks;
  const Outcome out = Convert(s.bytes(), 3, FLAG_LIST_HEADERS | FLAG_AREA_SEARCH, 256,
                              kDefaultReadBlockSize, &hooks);
  EXPECT_EQ(out.rc, RC_DONE);
  EXPECT_EQ(out.headers_changed, 1u);  // listed
  EXPECT_EQ(out.video, s.bytes());
  EXPECT_FALSE(out.backup.has_value());
  char line[64];
  std::snprintf(line, sizeof line, "%12llu %08llx 2d 01 e0 24 (-)",
                static_cast<unsigned long long>(first + 7),
                static_cast<unsigned long long>(first + 7));
  EXPECT_EQ(out.list, video_path_ + " sequence header list\r\n" + line + "\r\n");
  const auto matches = hooks.Of(HookEvent::Kind::kMatchProgress);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].list_line, line);
  EXPECT_EQ(matches[0].status_text, "処理中(100%)");  // one packet read covers the whole file
}

// The backup file is not touched when it exists, even with no usable content.
// A file of the backup file's name that is no backup file is left alone, and so is the video.
TEST_F(EngineTest, ExistingBackupFileIsLeftAlone) {
  StreamBuilder s;
  s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
  WriteText(BackupPath(), "not ours");
  const Outcome out = Convert(s.bytes(), 3);
  EXPECT_EQ(out.rc, RC_NOT_A_BACKUP_FILE);
  EXPECT_EQ(out.backup, "not ours");
  EXPECT_TRUE(ChangedPositions(s.bytes(), out.video).empty());
}

// A video whose name is a wildcard pattern: another file it would match is not its backup.
TEST_F(EngineTest, WildcardCharactersInTheName) {
  StreamBuilder s;
  s.Pack().Packet(kVideo, Concat({Header43(), PictureData(100)}));
  const std::string video = dir_.File("clip[1].mpg");
  WriteFile(video, s.bytes());
  WriteText(dir_.File("clip1.ini"), "36\r\n");
  RecordingHooks hooks;
  ConversionJob job;
  job.path = video;
  job.target_aspect = 3;
  EXPECT_EQ(RewriteAspect(job, hooks, 256), RC_BACKUP_CREATED);
  EXPECT_EQ(ReadText(dir_.File("clip[1].ini")), BackupText(36, {35}));
}

TEST_F(EngineTest, ProgressTexts) {
  EXPECT_EQ(FormatStatusText(37.9f), "処理中(37%)");
  EXPECT_EQ(FormatTimeText(1.0f, 100), "");  // at 1 percent or less: no estimate
  EXPECT_EQ(FormatTimeText(0.5f, 100), "");
  // 2 % after 4 s: 196 s remain, 3 minutes, shown as about 4.
  EXPECT_EQ(FormatTimeText(2.0f, 4), "経過/残り時間 0:04/約4分");
  // 50 % after 30 s: 30 s remain.
  EXPECT_EQ(FormatTimeText(50.0f, 30), "経過/残り時間 0:30/約30秒");
  EXPECT_EQ(FormatTimeText(75.0f, 3725), "経過/残り時間 62:05/約21分");
  EXPECT_EQ(MatchPercent(1, 3), 1.0f / 3.0f * 100.0f);
  // The engine's single precision: 97 / 3 * 900 comes to 29,099 s, 484 whole minutes.
  EXPECT_EQ(FormatTimeText(3.0f, 900), "経過/残り時間 15:00/約485分");
}

// One estimate in two precisions: each front end keeps the figures it has always shown.
TEST(RemainingTime, EachPrecisionKeepsItsOwnFigures) {
  struct Case {
    const char* what;
    double percent;
    uint32_t elapsed;
    RemainingTime in_float;
    RemainingTime in_double;
  };
  const Case cases[] = {
      {"whole minutes: minutes + 1", 2.0, 4, {true, 4}, {true, 4}},
      {"under a minute: seconds", 50.0, 30, {false, 30}, {false, 30}},
      {"nothing elapsed", 40.0, 0, {false, 0}, {false, 0}},
      {"all done", 100.0, 600, {false, 0}, {false, 0}},
      {"float rounds below the whole number", 3.0, 900, {true, 485}, {true, 486}},
      // 98 / 2 * 4,294,967,295 s does not fit: the largest count, not an overflow.
      {"beyond 32 bits", 2.0, 4294967295u, {true, 71582789}, {true, 71582789}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RemainingTime single = EstimateRemainingTime(static_cast<float>(c.percent), c.elapsed);
    EXPECT_EQ(single.in_minutes, c.in_float.in_minutes);
    EXPECT_EQ(single.count, c.in_float.count);
    const RemainingTime twice = EstimateRemainingTime(c.percent, c.elapsed);
    EXPECT_EQ(twice.in_minutes, c.in_double.in_minutes);
    EXPECT_EQ(twice.count, c.in_double.count);
  }
}

// The order of the hook calls: per walk step the stop test, the progress and the pump; at a
// match the position is on record before the progress, and the byte changes after it.
TEST_F(EngineTest, HookOrderAndSafetyAtAMatch) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  const uint64_t audio = s.size();
  s.Packet(kAudio, PictureData(30));
  RecordingHooks hooks;
  int checked = 0;
  hooks.on_event = [&](const HookEvent& event) {
    if (event.kind == HookEvent::Kind::kMatchProgress) {
      EXPECT_EQ(ReadFile(video_path_)[first + 7], 0x24);
      ++checked;
    }
  };
  // When the byte is written, its position is in the backup file under the file's own name.
  test::FaultPlan plan;
  int written = 0;
  plan.Before(FileOp::kWrite, "clip.mpg", 1, [&] {
    EXPECT_EQ(ReadText(BackupPath()), BackupText(36, {first + 7}));
    ++written;
  });
  Outcome out;
  {
    test::ScopedFaultPlan scope(plan);
    out = Convert(s.bytes(), 3, 0, 256, kDefaultReadBlockSize, &hooks);
  }
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  const uint64_t size = s.size();
  const float percent = MatchPercent(size, size);
  char match[128];
  std::snprintf(match, sizeof match, "match %.9g [処理中(100%%)] [-] []\n",
                static_cast<double>(percent));
  EXPECT_EQ(out.log, std::string("abort?\nwalk 0\npump\n") +  // pack
                         "abort?\nwalk " + std::to_string(14 * 100 / size) + "\npump\n" +
                         match +  // video packet
                         "abort?\nwalk " + std::to_string(audio * 100 / size) +
                         "\npump\n" +  // audio packet
                         "abort?\n");  // the end
}

TEST_F(EngineTest, StopBeforeAndAfterTheFirstMatch) {
  StreamBuilder s;
  s.Pack();
  const uint64_t first = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));
  s.Pack();
  const uint64_t second = s.NextPayloadOffset();
  s.Packet(kVideo, Concat({Header43(), PictureData(100)}));

  RecordingHooks at_entry;
  at_entry.StopAtAbortPoll(1);
  const Outcome stopped = Convert(s.bytes(), 3, 0, 256, kDefaultReadBlockSize, &at_entry);
  EXPECT_EQ(stopped.rc, RC_DONE);  // the empty backup file is gone again
  EXPECT_FALSE(stopped.backup.has_value());
  EXPECT_EQ(stopped.video, s.bytes());

  RecordingHooks after_one;
  after_one.StopAfterMatches(1);
  const Outcome partial = Convert(s.bytes(), 3, 0, 256, kDefaultReadBlockSize, &after_one);
  EXPECT_EQ(partial.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(partial.backup, BackupText(36, {first + 7}));
  // A later conversion records the rest, and changes it.
  const Outcome rest = Run(3);
  EXPECT_EQ(rest.rc, RC_BACKUP_APPENDED);
  EXPECT_EQ(rest.backup, BackupText(36, {first + 7, second + 7}));
  EXPECT_EQ(ChangedPositions(s.bytes(), rest.video).size(), 2u);
}

// A bare video stream: every byte counts, the percent is the match's own, the hooks come once
// per MiB, and a header split by a MiB boundary shows "*" in its list line.
TEST_F(EngineTest, BareStream) {
  const Bytes header = Header43();
  Bytes stream = Concat({header, PictureData(3 * 1048576 + 1000)});
  const uint64_t split = 1048576 - 5;         // byte 7 at 1048578, offset 2 in the second MiB
  const uint64_t inside = 2 * 1048576 + 10;   // plain
  const uint64_t tail_cut = 3 * 1048576 - 7;  // byte 7 at offset 0 of the fourth MiB
  for (const uint64_t at : {split, inside, tail_cut}) {
    std::copy(header.begin(), header.end(), stream.begin() + static_cast<long>(at));
  }
  RecordingHooks hooks;
  const Outcome out = Convert(stream, 3, FLAG_LIST_HEADERS, 256, kDefaultReadBlockSize, &hooks);
  EXPECT_EQ(out.rc, RC_DONE);
  const auto matches = hooks.Of(HookEvent::Kind::kMatchProgress);
  ASSERT_EQ(matches.size(), 4u);
  const uint64_t positions[] = {7, split + 7, inside + 7, tail_cut + 7};
  const char* marks[] = {"(-)", "(*)", "(-)", "(*)"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(matches[i].match_percent, MatchPercent(positions[i], stream.size()));
    EXPECT_EQ(matches[i].list_line.substr(0, 12), [&] {
      char n[16];
      std::snprintf(n, sizeof n, "%12llu", static_cast<unsigned long long>(positions[i]));
      return std::string(n);
    }());
    EXPECT_EQ(matches[i].list_line.substr(matches[i].list_line.size() - 3), marks[i]);
  }
  std::vector<uint32_t> walk;
  for (const HookEvent& e : hooks.Of(HookEvent::Kind::kWalkProgress)) {
    walk.push_back(e.walk_percent);
  }
  EXPECT_EQ(walk, (std::vector<uint32_t>{0, 33, 66, 99}));  // four blocks, the last one short
  EXPECT_EQ(hooks.Of(HookEvent::Kind::kAbortRequested).size(), 4u);

  const Outcome converted = Run(3);
  EXPECT_EQ(converted.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(converted.backup, BackupText(36, {7, split + 7, inside + 7, tail_cut + 7}));
}

}  // namespace
}  // namespace quadrel::test

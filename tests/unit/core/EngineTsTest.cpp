// The engine on transport streams built byte by byte: what changes, what is listed, and what
// never changes (other PIDs, packet headers, adaptation fields, damaged or unreadable packets).
#include <gtest/gtest.h>

#include <functional>

#include "core/Engine.h"
#include "core/container/TsPacket.h"
#include "tests/support/TsBuilder.h"
#include "tests/unit/core/EngineTestSupport.h"

namespace quadrel::test {
namespace {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;
constexpr uint16_t kPmtPid = 0x1000;

// Tables naming MPEG-2 video on kVideoPid, then a PES packet with a whole 4:3 header; returns
// the position of that header's byte 7.
uint64_t StartWithTablesAndAHeader(TsBuilder& ts) {
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}, {0x03, kAudioPid}});
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(300)}));
  return ts.last_es_positions()[7];
}

using EngineTs = EngineTest;

// The header's first six bytes end one video packet; an audio packet and a video packet with an
// adaptation field (a PCR) come between, and byte 7 is the second byte of that packet's payload.
TEST_F(EngineTs, AHeaderSplitOverPacketsChangesWhereItsByte7Lies) {
  const Bytes header = Header43();
  TsBuilder ts;
  const uint64_t first = StartWithTablesAndAHeader(ts);
  ts.Packet(
      kVideoPid,
      Concat({PesHeader(0xE0, 0), PictureData(150), Bytes(header.begin(), header.begin() + 6)}),
      {.unit_start = true});
  ts.Pes(kAudioPid, PictureData(200), 0xC0);
  ts.Packet(kVideoPid, Concat({Bytes(header.begin() + 6, header.end()), PictureData(100)}),
            {.pcr = 2700000});
  const uint64_t split = ts.last_payload() + 1;
  ts.Packet(kVideoPid, Concat({PictureData(20), header, PictureData(100)}));
  const uint64_t last = ts.last_payload() + 27;

  const Outcome out = Convert(ts.bytes(), 3);
  EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
  EXPECT_EQ(out.backup, BackupText(36, {first, split, last}));
  EXPECT_EQ(ChangedPositions(ts.bytes(), out.video), (std::vector<uint64_t>{first, split, last}));
  EXPECT_EQ(out.video[split], 0x34);

  // The list's four bytes are the packet's up to the matched byte: none for byte 7 at the
  // payload's second byte.
  RemoveSideFiles();
  const Outcome listed = Convert(ts.bytes(), 3, FLAG_LIST_HEADERS);
  char expected[640];
  std::snprintf(expected, sizeof expected,
                "%s sequence header list\r\n"
                "%12llu %08llx 2d 01 e0 24 (-)\r\n"
                "%12llu %08llx 2d 01 e0 24 (*)\r\n"
                "%12llu %08llx 2d 01 e0 24 (-)\r\n",
                video_path_.c_str(), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(split),
                static_cast<unsigned long long>(split), static_cast<unsigned long long>(last),
                static_cast<unsigned long long>(last));
  EXPECT_EQ(listed.list, std::optional<std::string>(expected));
  EXPECT_EQ(FirstDifference(ts.bytes(), listed.video), "equal");
}

// Headers in places that must never change, and one after each that must.
TEST_F(EngineTs, UnreadableOrForeignBytesNeverChange) {
  const Bytes header = Header43();
  struct Case {
    const char* name;
    std::function<void(TsBuilder&)> add;  // adds the place that must stay as it is
  };
  const Case cases[] = {
      {"a continuity gap inside a header",
       [&](TsBuilder& ts) {
         ts.Packet(kVideoPid,
                   Concat({PictureData(178), Bytes(header.begin(), header.begin() + 6)}));
         ts.Packet(kVideoPid, Concat({Bytes(header.begin() + 6, header.end()), PictureData(100)}),
                   {.counter = 9});
       }},
      {"an error-flagged packet",
       [&](TsBuilder& ts) {
         ts.Packet(kVideoPid, Concat({header, PictureData(100)}), {.transport_error = true});
       }},
      {"a scrambled packet",
       [&](TsBuilder& ts) {
         ts.Packet(kVideoPid, Concat({header, PictureData(100)}), {.scrambling = 3});
       }},
      {"another PID",
       [&](TsBuilder& ts) {
         ts.Pes(kAudioPid, Concat({header, PictureData(100)}), 0xE1);
       }},
      {"the null PID",
       [&](TsBuilder& ts) {
         ts.Packet(kNullPid, Concat({header, header}));
       }},
      {"junk between packets",
       [&](TsBuilder& ts) {
         ts.Raw(Concat({PictureData(33), {kTsSyncByte}, header, PictureData(200)}));
       }},
      {"an adaptation field",
       [&](TsBuilder& ts) {
         // 20 payload bytes: the adaptation field holds the 163 bytes before them.
         ts.Packet(kVideoPid, PictureData(20));
         ts.Patch(ts.last_payload() - 150, header);  // in its stuffing
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSideFiles();
    TsBuilder ts;
    const uint64_t first = StartWithTablesAndAHeader(ts);
    ts.Packet(kAudioPid, PictureData(184));  // a packet between, so the junk follows a whole one
    c.add(ts);
    ts.Pes(kVideoPid, Concat({PictureData(50), header, PictureData(600)}));
    const uint64_t after = ts.last_es_positions()[57];
    const Outcome out = Convert(ts.bytes(), 3);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(ChangedPositions(ts.bytes(), out.video), (std::vector<uint64_t>{first, after}));
    EXPECT_EQ(out.backup, BackupText(36, {first, after}));
  }
}

// A file cut by an editor: it begins inside a packet, and its first tables come late.
TEST_F(EngineTs, AFileBeginningInsideAPacketIsWalkedFromItsFirstWholePacket) {
  for (const TsFormat format : {TsFormat::kTs188, TsFormat::kM2ts192, TsFormat::kTs204}) {
    SCOPED_TRACE(static_cast<int>(format));
    RemoveSideFiles();
    TsBuilder ts(format);
    ts.Pes(kVideoPid, Concat({PictureData(500), Header43(), PictureData(500)}));
    const uint64_t cut_at = ts.last_es_positions()[510];  // inside the header's packet
    ts.Pes(kVideoPid, Concat({Header43(), PictureData(300)}));
    const uint64_t first = ts.last_es_positions()[7];
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
    ts.Pes(kVideoPid, Concat({Header43(), PictureData(300)}));
    const uint64_t second = ts.last_es_positions()[7];
    const Bytes cut(ts.bytes().begin() + static_cast<ptrdiff_t>(cut_at), ts.bytes().end());

    const Outcome out = Convert(cut, 3);
    EXPECT_EQ(out.rc, RC_BACKUP_CREATED);
    EXPECT_EQ(ChangedPositions(cut, out.video),
              (std::vector<uint64_t>{first - cut_at, second - cut_at}));
  }
}

// The same stream through reads and mapped windows of every size gives the same side files,
// bytes and hook calls.
TEST_F(EngineTs, ResultsDoNotDependOnTheReadOrWindowSize) {
  TsBuilder ts(TsFormat::kM2ts192);
  StartWithTablesAndAHeader(ts);
  const Bytes header = Header43();
  for (int i = 0; i < 20; ++i) {
    ts.Pes(kVideoPid, Concat({PictureData(static_cast<size_t>(41 * i)), header, PictureData(700)}));
    ts.Packet(kAudioPid, PictureData(100));
    if (i % 6 == 5) {
      ts.Raw(PictureData(static_cast<size_t>(70 + i)));
    }
  }
  const Outcome whole = Convert(ts.bytes(), 3);
  ASSERT_EQ(whole.rc, RC_BACKUP_CREATED);
  RemoveSideFiles();
  const Outcome listed = Convert(ts.bytes(), 3, FLAG_LIST_HEADERS);
  for (const ReadWay& way : kReadWays) {
    SCOPED_TRACE(Describe(way));
    RemoveSideFiles();
    window_size_ = way.window;
    const Outcome out = Convert(ts.bytes(), 3, 0, kDefaultHeaderSearchLimit, way.block);
    EXPECT_EQ(out.backup, whole.backup);
    EXPECT_EQ(FirstDifference(whole.video, out.video), "equal");
    EXPECT_EQ(out.log, whole.log);
    RemoveSideFiles();
    EXPECT_EQ(Convert(ts.bytes(), 3, FLAG_LIST_HEADERS, kDefaultHeaderSearchLimit, way.block).list,
              listed.list);
  }
}

TEST_F(EngineTs, NoVideoToFollowCreatesAndChangesNothing) {
  struct Case {
    const char* name;
    TsBuilder ts;
  };
  std::vector<Case> cases;
  {
    TsBuilder ts;  // HEVC only (its NAL units never hold 00 00 01 B3)
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x24, kVideoPid}});
    ts.Pes(kVideoPid, Concat({{0x00, 0x00, 0x00, 0x01, 0x46, 0x01}, PictureData(400)}));
    ts.Pes(kAudioPid, Concat({Header43(), PictureData(100)}), 0xC0);
    cases.push_back({"HEVC only", ts});
  }
  {
    TsBuilder ts;  // H.264 whose only SPS ends after its profile
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}});
    ts.Pes(kVideoPid, Concat({{0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x67, 0x42,
                               0x00, 0x00, 0x01, 0x65},
                              PictureData(400)}));
    cases.push_back({"H.264 without an SPS that reads", ts});
  }
  {
    TsBuilder ts;  // every video packet scrambled
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
    for (int i = 0; i < 4; ++i) {
      ts.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), Header43()}),
                {.unit_start = true, .scrambling = 2});
    }
    cases.push_back({"scrambled", ts});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint8_t flags : {uint8_t{0}, FLAG_LIST_HEADERS}) {
      const Outcome out = Convert(c.ts.bytes(), 3, flags);
      EXPECT_EQ(out.rc, RC_NO_SEQUENCE_HEADER);
      EXPECT_EQ(FirstDifference(c.ts.bytes(), out.video), "equal");
      EXPECT_FALSE(out.backup.has_value());
      EXPECT_FALSE(out.list.has_value());
    }
  }
}

}  // namespace
}  // namespace quadrel::test

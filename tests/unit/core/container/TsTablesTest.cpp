/*
 * Checks how program tables are read and how a program is picked from them. Single sections go
 * straight to the PAT and PMT parsers; the later tests build whole packets, which TakeAll parses
 * and passes to ProgramTables in stream order. That object keeps state between packets: the
 * association table says which PIDs carry maps, so it has to come before them, and sections are
 * joined across packets by their continuity counters. ChooseProgram and FirstOtherCodec then work
 * on the collected maps, against the set of codecs the caller can follow.
 */
#include "core/container/TsTables.h"

#include <gtest/gtest.h>

#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

// The video the walk follows: MPEG-1/2 and H.264.
const CodecSet kFollowed{CodecId::kMpegVideo, CodecId::kAvc};

// Feeds every packet of `bytes` (188-byte packets from 0) to the tables.
void TakeAll(ProgramTables& tables, const Bytes& bytes) {
  // A remainder shorter than a packet is left out.
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const TsPacketHeader h = ParseTsPacketHeader(bytes.data() + at, 188);
    // A failure here ends only this function; the calling test goes on with the tables as they
    // are.
    ASSERT_TRUE(h.valid);
    tables.Take(h, bytes.data() + at, 188);
  }
}

TEST(TsTablesTest, PatAndPmtFields) {
  // program 0 is the network PID and no program
  const Bytes pat_body = {0x00, 0x00, 0xE0, 0x10, 0x00, 0x01, 0xE1, 0x00, 0x00, 0x02, 0xE2, 0x00};
  // Each entry is four bytes: a 16-bit program number, three reserved bits and a 13-bit PID, so
  // 0xE1 0x00 reads as PID 0x100.
  const auto pat = ParsePatSection(Section(0x00, 7, 3, pat_body));
  ASSERT_TRUE(pat.has_value());
  EXPECT_EQ(pat->version, 3);
  // The network entry is kept in the list, which puts program 1 at index 1.
  ASSERT_EQ(pat->programs.size(), 3u);
  EXPECT_EQ(pat->programs[1].program_number, 1);
  EXPECT_EQ(pat->programs[1].pid, 0x100);
  EXPECT_EQ(pat->programs[2].pid, 0x200);

  // PCR PID 0x1FF, a 3-byte program descriptor; H.264 0x1B on 0x101 with a 2-byte descriptor,
  // MPEG-2 video on 0x102, MPEG-1 video on 0x103.
  const Bytes pmt_body = {0xE1, 0xFF, 0xF0, 0x03, 0x05, 0x01, 0x00,  //
                          0x1B, 0xE1, 0x01, 0xF0, 0x02, 0x0A, 0x00,  //
                          0x02, 0xE1, 0x02, 0xF0, 0x00,              //
                          0x01, 0xE1, 0x03, 0xF0, 0x00};
  const auto pmt = ParsePmtSection(Section(0x02, 9, 1, pmt_body));
  ASSERT_TRUE(pmt.has_value());
  EXPECT_EQ(pmt->program_number, 9);
  EXPECT_EQ(pmt->pcr_pid, 0x1FF);
  ASSERT_EQ(pmt->streams.size(), 3u);
  EXPECT_EQ(pmt->streams[0].stream_type, 0x1B);
  // The first stream in map order wins: H.264 comes ahead of the MPEG-2 and MPEG-1 streams listed
  // after it. Reaching them at all takes stepping over the descriptors by their stated lengths.
  EXPECT_EQ(pmt->FirstVideoStream(kFollowed).pid, 0x101);
  EXPECT_EQ(pmt->FirstVideoStream(kFollowed).stream_type, 0x1B);
}

TEST(TsTablesTest, DamagedSectionsAreRefused) {
  const Bytes good = Section(0x02, 1, 0, {0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x00});
  ASSERT_TRUE(ParsePmtSection(good).has_value());
  Bytes bad_crc = good;
  // One bit changed after the CRC was computed, so the sum no longer comes to 0.
  bad_crc[10] ^= 0x01;
  // The stream claims 9 bytes of descriptors where none follow. The CRC is correct for these
  // bytes, so only a check of the length against the section's end can refuse it.
  Bytes descriptor_too_long =
      Section(0x02, 1, 0, {0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x09});
  // Lacks the last CRC byte, so the section is shorter than its own length field says.
  const Bytes short_one(good.begin(), good.end() - 1);
  for (const Bytes* section :
       std::initializer_list<const Bytes*>{&bad_crc, &descriptor_too_long, &short_one}) {
    EXPECT_FALSE(ParsePmtSection(*section).has_value());
  }
  EXPECT_FALSE(ParsePatSection(good).has_value());  // a map is no association table
}

TEST(TsTablesTest, SectionsAcrossPacketsAndSeveralInOnePacket) {
  // A map with 40 streams (213 bytes) split over two packets, then, in one packet, the end of a
  // second map (the pointer field steps over it) and a whole third one.
  std::vector<std::pair<uint8_t, uint16_t>> streams;
  for (uint16_t i = 0; i < 40; ++i) {
    streams.emplace_back(0x03, static_cast<uint16_t>(0x200 + i));
  }
  // The only video is the last of the 40 streams. It lies in the second packet, so it is found
  // only if the two parts were joined correctly.
  streams.back() = {0x02, 0x2FF};
  Bytes body = {0xE1, 0x00, 0xF0, 0x00};
  for (const auto& [type, pid] : streams) {
    // Five bytes per stream: type, PID under three set reserved bits, and a descriptor length of
    // 0. PID 0x2FF becomes 0xE2 0xFF.
    body.insert(body.end(), {type, static_cast<uint8_t>(0xE0 | pid >> 8),
                             static_cast<uint8_t>(pid & 0xFF), 0xF0, 0x00});
  }
  const Bytes big = Section(0x02, 1, 0, body);
  const Bytes small = Section(0x02, 2, 0, {0xE1, 0x01, 0xF0, 0x00, 0x01, 0xE3, 0x00, 0xF0, 0x00});
  // 183 bytes is what one packet holds after its 4-byte header and the pointer field, so a larger
  // section has to be split. This one has 3 + 213 = 216 bytes, which leaves 33 for the second
  // packet.
  ASSERT_GT(big.size(), 183u);

  TsBuilder ts;
  // Both maps share one PID, so they have to be told apart by the program number inside the
  // section.
  ts.Pat({{1, 0x30}, {2, 0x30}});
  ts.Packet(0x30, Concat({{0x00}, Bytes(big.begin(), big.begin() + 183)}), {.unit_start = true});
  ts.Packet(0x30, Bytes(big.begin() + 183, big.end()));
  const Bytes tail(small.begin() + 10, small.end());
  ts.Packet(0x30, Concat({{0x00}, Bytes(small.begin(), small.begin() + 10)}), {.unit_start = true});
  // The small section has 21 bytes, of which 10 went before, so the pointer field is 11 and the
  // next section starts right behind those bytes. The unit start flag is set because a section
  // begins in this packet, even though an older one ends there first.
  ts.Packet(0x30, Concat({{static_cast<uint8_t>(tail.size())}, tail, small}), {.unit_start = true});

  ProgramTables tables;
  TakeAll(tables, ts.bytes());
  ASSERT_NE(tables.Map(1), nullptr);
  EXPECT_EQ(tables.Map(1)->streams.size(), 40u);
  EXPECT_EQ(tables.Map(1)->FirstVideoStream(kFollowed).pid, 0x2FF);
  ASSERT_NE(tables.Map(2), nullptr);
  EXPECT_EQ(tables.Map(2)->FirstVideoStream(kFollowed).pid, 0x300);
}

TEST(TsTablesTest, AGapInsideASectionDropsIt) {
  // Long enough for two packets: a stream with 191 bytes of descriptors.
  const Bytes map = Section(0x02, 1, 0,
                            Concat({{0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x00},
                                    {0x06, 0xE1, 0x01, 0xF0, static_cast<uint8_t>(191)},
                                    Bytes(191, 0x00)}));
  TsBuilder ts;
  ts.Pat({{1, 0x30}});
  ts.Packet(0x30, Concat({{0x00}, Bytes(map.begin(), map.begin() + 183)}), {.unit_start = true});
  // The second part is intact, but the jump of the counter means packets are lost between the two.
  // Joining them anyway could mix parts of different sections.
  ts.Packet(0x30, Bytes(map.begin() + 183, map.end()), {.counter = 5});  // 1 expected
  ProgramTables tables;
  TakeAll(tables, ts.bytes());
  EXPECT_EQ(tables.Map(1), nullptr);

  TsBuilder whole;
  whole.Pat({{1, 0x30}});
  whole.Packet(0x30, Concat({{0x00}, Bytes(map.begin(), map.begin() + 183)}), {.unit_start = true});
  // A transport stream may send a packet twice with the same counter. That is no gap, and its
  // bytes must not be added to the section a second time.
  whole.Packet(0x30, Concat({{0x00}, Bytes(map.begin(), map.begin() + 183)}),
               {.unit_start = true, .counter = 0});  // the same packet again
  whole.Packet(0x30, Bytes(map.begin() + 183, map.end()));
  ProgramTables complete;
  TakeAll(complete, whole.bytes());
  ASSERT_NE(complete.Map(1), nullptr);
  EXPECT_EQ(complete.Map(1)->FirstVideoStream(kFollowed).pid, 0x100);
}

TEST(TsTablesTest, TheFirstProgramWithVideoToFollowIsChosen) {
  using Status = ProgramChoice::Status;
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint16_t>> first;  // streams of program 1 (unset: no map)
    bool first_map;
    std::vector<std::pair<uint8_t, uint16_t>> second;
    // True when no more packets will come, so a map still unseen is no longer waited for.
    bool final;
    Status status;
    uint16_t program, video, pcr;
  };
  // Programs are tried in the order of the association table. With the first map unseen and more
  // data to come, the answer is kWaiting even though program 2 already has video; otherwise the
  // choice would depend on which map happens to arrive first. Once `final` is set, program 2 is
  // taken. HEVC is not in kFollowed, so a program with nothing else is passed over just as one
  // with audio is.
  const Case cases[] = {
      {"first has MPEG-2 video",
       {{0x02, 0x101}},
       true,
       {{0x01, 0x201}},
       false,
       Status::kChosen,
       1,
       0x101,
       0x1FF},
      {"first has H.264 only",
       {{0x1B, 0x101}},
       true,
       {{0x01, 0x201}},
       false,
       Status::kChosen,
       1,
       0x101,
       0x1FF},
      {"first has HEVC only",
       {{0x24, 0x101}},
       true,
       {{0x01, 0x201}},
       false,
       Status::kChosen,
       2,
       0x201,
       0x2FF},
      {"first map not seen yet",
       {},
       false,
       {{0x02, 0x201}},
       false,
       Status::kWaiting,
       0,
       kNoPid,
       kNoPid},
      {"first map never seen", {}, false, {{0x02, 0x201}}, true, Status::kChosen, 2, 0x201, 0x2FF},
      {"neither has video to follow",
       {{0x10, 0x101}, {0x0F, 0x102}},
       true,
       {{0x24, 0x201}},
       false,
       Status::kNoVideo,
       0,
       kNoPid,
       kNoPid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts;
    // Program 0 never gets a map. It must not hold up the choice: the last case expects kNoVideo,
    // not kWaiting, without `final`.
    ts.Pat({{0, 0x10}, {1, 0x100}, {2, 0x200}});
    if (c.first_map) {
      ts.Pmt(0x100, 1, 0x1FF, c.first);
    }
    ts.Pmt(0x200, 2, 0x2FF, c.second);
    ProgramTables tables;
    TakeAll(tables, ts.bytes());
    const ProgramChoice choice = ChooseProgram(tables, c.final, kFollowed);
    EXPECT_EQ(choice.status, c.status);
    EXPECT_EQ(choice.program_number, c.program);
    EXPECT_EQ(choice.video_pid, c.video);
    EXPECT_EQ(choice.pcr_pid, c.pcr);
  }
  // Video of another kind is named by the first program that lists some.
  TsBuilder others;
  others.Pat({{1, 0x100}, {2, 0x200}});
  // Program 1 lists audio only, so the codec is named by program 2, where the HEVC stream comes
  // before the other one.
  others.Pmt(0x100, 1, 0x1FF, {{0x0F, 0x101}});
  others.Pmt(0x200, 2, 0x2FF, {{0x24, 0x201}, {0x10, 0x202}});
  ProgramTables listed;
  TakeAll(listed, others.bytes());
  EXPECT_EQ(ChooseProgram(listed, true, kFollowed).status, Status::kNoVideo);
  EXPECT_EQ(FirstOtherCodec(listed, kFollowed), CodecId::kHevc);
  ProgramTables empty;
  EXPECT_EQ(FirstOtherCodec(empty, kFollowed), CodecId::kNone);
  // Without an association table nothing is known yet, so only `final` turns waiting into
  // kNoVideo.
  EXPECT_EQ(ChooseProgram(empty, false, kFollowed).status, Status::kWaiting);
  EXPECT_EQ(ChooseProgram(empty, true, kFollowed).status, Status::kNoVideo);
}

TEST(TsTablesTest, ANewVersionReplacesTheTables) {
  TsBuilder ts;
  ts.Pat({{1, 0x100}});
  ts.Pmt(0x100, 1, 0x101, {{0x02, 0x101}});
  // Version 1 moves program 1 from PID 0x100 to 0x110, which has to drop the map read from the old
  // PID too.
  ts.Pat({{1, 0x110}}, 1);
  ts.Pmt(0x100, 1, 0x102, {{0x02, 0x102}}, 1);  // no longer a map PID: not taken
  ts.Pmt(0x110, 1, 0x103, {{0x02, 0x103}}, 1);
  ProgramTables tables;
  TakeAll(tables, ts.bytes());
  EXPECT_FALSE(tables.IsTablePid(0x100));
  EXPECT_TRUE(tables.IsTablePid(0x110));
  ASSERT_NE(tables.Map(1), nullptr);
  // The PID shows which map was kept: 0x101 would be the stale one and 0x102 the one sent on the
  // abandoned PID.
  EXPECT_EQ(tables.Map(1)->FirstVideoStream(kFollowed).pid, 0x103);
}

}  // namespace
}  // namespace quadrel::test

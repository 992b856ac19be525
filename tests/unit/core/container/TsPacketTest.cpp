/*
 * Checks the lowest layer of transport stream reading on bytes built in memory, with no file
 * involved. The tests work from the outside in: finding the packet size and first sync byte in a
 * block, then reading the packet header and its clock reference, then measuring the PES header at
 * the start of a payload, and last the CRC that guards table sections. The builders supply
 * well-formed input; input to be refused is cut short, overwritten or written out by hand. The
 * tests share no state, so each can run alone.
 */
#include "core/container/TsPacket.h"

#include <gtest/gtest.h>

#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

// `count` video packets of PID 0x100 in the given format.
Bytes Packets(TsFormat format, int count) {
  TsBuilder ts(format);
  for (int i = 0; i < count; ++i) {
    // 184 bytes fill a packet behind its 4-byte header, so these packets need no adaptation field.
    ts.Packet(0x100, PictureData(184, static_cast<uint8_t>(i)));
  }
  return ts.bytes();
}

TEST(TsPacketTest, DetectsEachPacketSizeAlsoFromInsideAPacket) {
  struct Case {
    const char* name;
    TsFormat format;
    size_t cut;  // bytes cut off the front
    uint32_t size;
    uint64_t first_sync;
  };
  // first_sync counts from the cut front to the first sync byte still there. With 50 bytes cut,
  // the sync at 4 is gone and the next lies at 192 + 4 - 50 = 146; with only 2 cut, the first one
  // survives at 4 - 2 = 2. A 204-byte packet cut at 195 leaves 9 bytes of parity before the next
  // sync.
  const Case cases[] = {
      {"188 from its start", TsFormat::kTs188, 0, 188, 0},
      {"192: sync after the stamp", TsFormat::kM2ts192, 0, 192, 4},
      {"204 from its start", TsFormat::kTs204, 0, 204, 0},
      {"188 cut 100 bytes in", TsFormat::kTs188, 100, 188, 88},
      {"192 cut inside the stamp", TsFormat::kM2ts192, 2, 192, 2},
      {"192 cut 50 bytes in", TsFormat::kM2ts192, 50, 192, 146},
      {"204 cut inside the parity", TsFormat::kTs204, 195, 204, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes all = Packets(c.format, 12);
    const Bytes bytes(all.begin() + static_cast<ptrdiff_t>(c.cut), all.end());
    const std::optional<TsLayout> layout = DetectTransportStream(bytes.data(), bytes.size());
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->packet_size, c.size);
    EXPECT_EQ(layout->first_sync, c.first_sync);
  }
}

TEST(TsPacketTest, SyncBytesThatDoNotRecurAreNoTransportStream) {
  // A program stream, a lone 0x47, and 0x47 at a spacing no packet has.
  Bytes lone = PictureData(4000);
  lone[10] = kTsSyncByte;
  Bytes spaced = PictureData(4000);
  // This makes 22 evenly spaced sync bytes, so the run is long enough and only its spacing can
  // rule it out.
  for (size_t at = 0; at < spaced.size(); at += 190) {
    spaced[at] = kTsSyncByte;
  }
  const Bytes ps = StreamBuilder().Pack().Packet(0xE0, PictureData(3000)).bytes();
  for (const Bytes* bytes : std::initializer_list<const Bytes*>{&lone, &spaced, &ps}) {
    EXPECT_FALSE(DetectTransportStream(bytes->data(), bytes->size()).has_value());
  }
  // Two packets are the least that counts as a run.
  const Bytes one = Packets(TsFormat::kTs188, 1);
  EXPECT_FALSE(DetectTransportStream(one.data(), one.size()).has_value());
  const Bytes two = Packets(TsFormat::kTs188, 2);
  EXPECT_TRUE(DetectTransportStream(two.data(), two.size()).has_value());
}

// Every stamp's first byte is 0x47 (copy bits '01'), as it stays for over half a second: a run at
// 192 four bytes before the real one, as long as the real one. The packets' continuity counters
// tell them apart.
TEST(TsPacketTest, AStampByteThatLooksLikeSyncLosesToTheSyncByte) {
  Bytes bytes = Packets(TsFormat::kM2ts192, 20);
  // The false run starts at 0 and the real one at 4. Both have the spacing 192 and 20 members, so
  // taking the earliest or the longest run would give the wrong answer.
  for (size_t at = 0; at < bytes.size(); at += 192) {
    bytes[at] = kTsSyncByte;
    bytes[at + 1] = 0x12;                             // changes every 2.4 ms
    bytes[at + 2] = static_cast<uint8_t>(at / 1000);  // slowly; the last byte runs fast
  }
  const std::optional<TsLayout> layout = DetectTransportStream(bytes.data(), bytes.size());
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->packet_size, 192u);
  EXPECT_EQ(layout->first_sync, 4u);
}

TEST(TsPacketTest, ResyncFindsTheNextRunAtTheSpacing) {
  // Junk holding a lone sync byte, then packets.
  Bytes junk = PictureData(500);
  junk[40] = kTsSyncByte;
  const Bytes bytes = Concat({junk, Packets(TsFormat::kTs188, 6)});
  // Asks for five sync bytes in a row where six packets follow the junk. The one at 40 starts no
  // such run and has to be passed over.
  const auto found = FindSyncRun(bytes.data(), bytes.size(), 0, bytes.size(), 5, 188);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first_sync, 500u);
  // Candidates only before `to`; a run may look past it.
  EXPECT_FALSE(FindSyncRun(bytes.data(), bytes.size(), 0, 500, 5, 188).has_value());
  // From 500 a spacing of 192 leads to 692, but the next packet starts at 688.
  EXPECT_FALSE(FindSyncRun(bytes.data(), bytes.size(), 0, bytes.size(), 5, 192).has_value());
}

TEST(TsPacketTest, PacketHeaderFields) {
  struct Case {
    const char* name;
    TsPacketOptions options;
    size_t payload;
    bool pusi, error, has_payload, discontinuity;
    uint8_t scrambling, counter;
    // The payload ends the packet, so this is 188 less the payload size: 188 - 100 = 88, and 188
    // itself when there is no payload.
    uint32_t payload_offset;
    std::optional<uint64_t> pcr;
  };
  // A payload below 184 bytes is pushed to the end of the packet by an adaptation field. With a
  // PCR that field needs 8 bytes (length, flags and six for the clock); 170 bytes of payload leave
  // it 14, so six are stuffing and the payload starts at 4 + 14 = 18. The clock value is one hour
  // plus 299, the largest extension, so an error in either the base or the extension shows.
  const Case cases[] = {
      {"plain", {}, 184, false, false, true, false, 0, 0, 4, std::nullopt},
      {"unit start, counter 9",
       {.unit_start = true, .counter = 9},
       184,
       true,
       false,
       true,
       false,
       0,
       9,
       4,
       std::nullopt},
      {"error flag",
       {.transport_error = true},
       184,
       false,
       true,
       true,
       false,
       0,
       0,
       4,
       std::nullopt},
      {"scrambled", {.scrambling = 2}, 184, false, false, true, false, 2, 0, 4, std::nullopt},
      {"short payload padded", {}, 100, false, false, true, false, 0, 0, 88, std::nullopt},
      {"pcr",
       {.pcr = 27000000ull * 3600 + 299},
       170,
       false,
       false,
       true,
       false,
       0,
       0,
       18,
       27000000ull * 3600 + 299},
      {"discontinuity",
       {.discontinuity = true},
       180,
       false,
       false,
       true,
       true,
       0,
       0,
       8,
       std::nullopt},
      {"adaptation field alone",
       {.no_payload = true},
       0,
       false,
       false,
       false,
       false,
       0,
       0,
       188,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts;
    // This PID has bits set in both header bytes that hold it, so losing the upper five bits, or
    // mixing in the flags beside them, changes the result.
    ts.Packet(0x1ABC, PictureData(c.payload), c.options);
    const TsPacketHeader h = ParseTsPacketHeader(ts.bytes().data(), ts.bytes().size());
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.pid, 0x1ABC);
    EXPECT_EQ(h.payload_unit_start, c.pusi);
    EXPECT_EQ(h.transport_error, c.error);
    EXPECT_EQ(h.has_payload(), c.has_payload);
    EXPECT_EQ(h.discontinuity, c.discontinuity);
    EXPECT_EQ(h.scrambling, c.scrambling);
    EXPECT_EQ(h.continuity_counter, c.counter);
    EXPECT_EQ(h.payload_offset, c.payload_offset);
    // Compares optionals: a packet without a PCR has to give no value, which differs from a PCR of
    // 0.
    EXPECT_EQ(h.pcr, c.pcr);
  }
}

TEST(TsPacketTest, MalformedHeadersAreNotValid) {
  // 100 payload bytes leave 84 for the adaptation field, which takes bytes 4 to 87. A cut at 50
  // therefore falls inside it.
  Bytes packet = TsBuilder().Packet(0x100, PictureData(100)).bytes();
  EXPECT_TRUE(ParseTsPacketHeader(packet.data(), packet.size()).valid);
  // Cut by the end of the file inside the adaptation field.
  EXPECT_FALSE(ParseTsPacketHeader(packet.data(), 50).valid);
  EXPECT_FALSE(ParseTsPacketHeader(packet.data(), 3).valid);
  // An adaptation field of 184 bytes runs past the packet.
  packet[4] = 184;
  // The length byte ends at 5, and 5 + 184 = 189 is one too many; 183 is the most that fits.
  EXPECT_FALSE(ParseTsPacketHeader(packet.data(), packet.size()).valid);
  packet[0] = 0x48;
  // A length that fits again, leaving the wrong sync byte as the only reason to refuse the packet.
  packet[4] = 10;
  EXPECT_FALSE(ParseTsPacketHeader(packet.data(), packet.size()).valid);
}

TEST(TsPacketTest, PcrDistanceWrapsWithTheClock) {
  // PCR field bytes: base 33 bits, 6 reserved, extension 9 bits.
  const uint8_t field[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2B};  // base 2^33 - 1, ext 299
  // (2^33 - 1) * 300 + 299 is the last tick before the clock starts again at 2^33 * 300.
  EXPECT_EQ(DecodePcr(field), kPcrModulus - 1);
  EXPECT_EQ(DecodePcr(PcrField(123456789).data()), 123456789u);
  EXPECT_EQ(PcrDistance(1000, 28001000), 28000000u);
  // Two seconds before the wrap to one second after it: three seconds.
  EXPECT_EQ(PcrDistance(kPcrModulus - 54000000, 27000000), 81000000u);
}

TEST(TsPacketTest, PesHeaderLengths) {
  using Status = PesHeaderLength::Status;
  using Stamps = PacketSyntax::Stamps;
  struct Case {
    const char* name;
    Bytes header;
    Status status;
    // 0 unless the status is kComplete.
    uint32_t length;
  };
  const Bytes mpeg2 = PesHeader(0xE0, 100, PacketSyntax::Mpeg2(10));
  // An MPEG-2 header states its size in its ninth byte, 9 + 10 = 19, so nine bytes are enough to
  // measure it even if the rest is still to come. An MPEG-1 header states none and is measured
  // field by field: 6 + 3 stuffing + 2 STD + 10 for both stamps = 21, or 6 + 1 = 7 without stamps.
  // The last case states 5 bytes after the length field, while its header would need 3 + 5 = 8.
  const Case cases[] = {
      {"MPEG-2, 10 header data bytes", mpeg2, Status::kComplete, 19},
      {"MPEG-2 cut before its header length", Bytes(mpeg2.begin(), mpeg2.begin() + 8),
       Status::kNeedMore, 0},
      {"MPEG-2 cut after its header length", Bytes(mpeg2.begin(), mpeg2.begin() + 9),
       Status::kComplete, 19},
      {"MPEG-1, PTS", PesHeader(0xE0, 10, PacketSyntax::Mpeg1(Stamps::kPts)), Status::kComplete,
       11},
      {"MPEG-1, stuffing, STD, PTS and DTS",
       PesHeader(0xE0, 10, PacketSyntax::Mpeg1(Stamps::kPtsDts, 3, true)), Status::kComplete, 21},
      {"MPEG-1, none", PesHeader(0xE0, 10, PacketSyntax::Mpeg1(Stamps::kNone)), Status::kComplete,
       7},
      {"MPEG-1 cut in its stuffing", Bytes({0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0xFF, 0xFF}),
       Status::kNeedMore, 0},
      {"no start code", Bytes({0x00, 0x00, 0x02, 0xE0, 0x00, 0x00, 0x80}), Status::kInvalid, 0},
      {"MPEG-1 with a byte that fits no field", Bytes({0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x05}),
       Status::kInvalid, 0},
      {"padding stream: no fields", Bytes({0x00, 0x00, 0x01, 0xBE, 0x00, 0x10}), Status::kComplete,
       6},
      {"header longer than its stated packet",
       Bytes({0x00, 0x00, 0x01, 0xE0, 0x00, 0x05, 0x80, 0x80, 0x05}), Status::kInvalid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PesHeaderLength r = MeasurePesHeader(c.header.data(), c.header.size(), 264);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.length, c.length);
  }
  // PES_scrambling_control '01'
  const Bytes scrambled = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x90, 0x00, 0x00};
  EXPECT_TRUE(MeasurePesHeader(scrambled.data(), scrambled.size(), 264).scrambled);
}

TEST(TsPacketTest, Crc32OfTablesAndTheCheckValue) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32Mpeg(check, sizeof check), 0x0376E6E7u);
  const Bytes section = Section(0x00, 1, 0, {0x00, 0x01, 0xF0, 0x00});
  // Run over a section together with its own trailing CRC, the sum comes to 0, so a section can be
  // checked whole without splitting the CRC off.
  EXPECT_EQ(Crc32Mpeg(section.data(), section.size()), 0u);
}

}  // namespace
}  // namespace quadrel::test

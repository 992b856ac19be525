/*
 * Builds small transport streams packet by packet, writes them to a temporary file and checks what
 * the reading code finds there. In the walk tests, Walk() runs a TsWalker over the file with a
 * Recorder as its sink; the Recorder notes video bytes, breaks and clock values, and feeds the
 * bytes to a HeaderMatcher that reports its matches back to it, all into one Walked. The remaining
 * tests go through WithSource() to search for the video stream, its first sequence header or its
 * last clock value. Positions are file offsets, so a test must read last_payload() or
 * last_es_positions() before it adds the next packet to the builder.
 */
#include "core/container/TransportStream.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/Pairing.h"
#include "core/container/TsProbe.h"
#include "core/io/ByteSource.h"
#include "core/io/platform/LargeFile.h"
#include "core/mpeg/HeaderMatcher.h"
#include "core/mpeg/MpegVideoStream.h"
#include "tests/support/TsBuilder.h"

namespace quadrel::test {
namespace {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;
constexpr uint16_t kPmtPid = 0x1000;

// 720 x 480, 4:3, 29.97 Hz: byte 7 is 0x24.
Bytes Header43() {
  // Byte 7 packs the aspect code into its high half and the frame-rate code into its low half, so
  // 2 and 4 give 0x24. The whole header is 12 bytes long, which the splits in the tests below
  // count on.
  return SequenceHeader(720, 480, 2, 4);
}

// Keeps the first 8 bytes, start code to byte 7, as the pattern to match. `header` must hold at
// least that many.
std::array<uint8_t, 8> PatternOf(const Bytes& header) {
  std::array<uint8_t, 8> pattern{};
  std::copy(header.begin(), header.begin() + 8, pattern.begin());
  return pattern;
}

// Stands in for the search that precedes a walk: the stream is described by hand, with the clock
// on the video PID itself. `first` is the offset of the first sync byte, which is not 0 where
// packets carry bytes ahead of it.
TsVideoStream Stream(uint16_t pid = kVideoPid, uint32_t packet_size = 188, uint64_t first = 0) {
  TsVideoStream stream;
  stream.layout = {packet_size, first};
  stream.program_number = 1;
  stream.video_pid = pid;
  stream.pcr_pid = pid;
  stream.followed = ConvertedCodecs();
  stream.codec = CodecId::kMpegVideo;
  return stream;
}

// What the head of MPEG video in a transport stream tells, as the analysis reads it.
struct VideoStart {
  TsSearch status = TsSearch::kNotFound;
  std::optional<VideoDescription> video;  // when found
  TsHead head;
};

// The description is asked for only when the walk found a header, so `video` stays empty
// otherwise. `head` is filled in either case, and the scrambled-video test reads its counts after
// a search that found nothing.
VideoStart FindVideoStart(ByteSource& source, const TsVideoStream& stream) {
  VideoStart start;
  const auto video = MakeMpegVideoStream(HeadReading::kPayload, 0);
  start.status = WalkTsHead(source, stream, *video, start.head);
  if (start.status == TsSearch::kFound) {
    start.video = video->Describe();
  }
  return start;
}

// What a walk handed on.
struct Walked {
  std::vector<uint64_t> matches;    // positions of byte 7 of matching headers
  std::vector<uint64_t> positions;  // of every video byte handed on, in order
  Bytes video;                      // those bytes
  std::vector<size_t> breaks;       // count of video bytes handed on before each break
  std::vector<uint64_t> pcrs;
  TsWalkCounts counts;
  TsWalker::End end = TsWalker::End::kEndOfFile;

  // `counts` is left out, so equality speaks of what reached the sink and how the walk ended, not
  // of the packet statistics.
  bool operator==(const Walked& o) const {
    return matches == o.matches && positions == o.positions && video == o.video &&
           breaks == o.breaks && pcrs == o.pcrs && end == o.end;
  }
};

// Plays both sink roles: the walker hands it payload, it passes that payload to the matcher, and
// the matcher calls OnMatch() on the same object. `walked` is held by reference and must outlive
// the recorder.
class Recorder final : public TsPayloadSink, public MatchSink {
public:
  Recorder(Walked& walked, const std::array<uint8_t, 8>& pattern)
      : walked_(walked), pattern_(pattern), matcher_(pattern) {}
  bool OnVideoBytes(const uint8_t* data, size_t count, uint64_t position,
                    uint64_t payload_start) override {
    // The payload a run of bytes belongs to can start before the run, for instance ahead of a PES
    // header, but not after it.
    EXPECT_LE(payload_start, position);
    for (size_t i = 0; i < count; ++i) {
      walked_.positions.push_back(position + i);
      walked_.video.push_back(data[i]);
    }
    return matcher_.Feed(data, count, position, *this);
  }
  void OnDiscontinuity() override {
    // The break is noted as the number of video bytes so far, which is also the index in
    // `positions` of the first byte after it.
    walked_.breaks.push_back(walked_.video.size());
    // A fresh matcher forgets a header begun before the break. Without this, six header bytes
    // before a gap and the rest after it would count as a match. The pattern is kept as a member
    // for this purpose.
    matcher_ = HeaderMatcher(pattern_);
  }
  void OnPcr(uint64_t pcr) override { walked_.pcrs.push_back(pcr); }
  bool OnMatch(const HeaderMatch& match) override {
    walked_.matches.push_back(match.position);
    return true;
  }

private:
  Walked& walked_;
  std::array<uint8_t, 8> pattern_;
  HeaderMatcher matcher_;
};

class TransportStreamTest : public testing::Test {
protected:
  // Walks `bytes` as a file, read in blocks of `block` bytes.
  Walked Walk(const Bytes& bytes, const TsVideoStream& stream, size_t block = 1048576,
              const Bytes& header = Header43()) {
    WriteFile(path_, bytes);
    auto file = File::Open(path_, AccessMode::kRead);
    EXPECT_TRUE(file);
    Walked walked;
    {
      // `walked` is declared outside this block because the recorder writes into it by reference,
      // and it is returned once the source and the walker are gone.
      ByteSource source(*file, file->size(), block);
      EXPECT_TRUE(source.Allocate());
      Recorder recorder(walked, PatternOf(header));
      TsWalker walker(source, stream);
      walked.end = walker.Walk(stream.layout.first_sync, source.size(), true, recorder);
      walked.counts = walker.counts();
    }
    return walked;
  }

  // Runs `fn(source)` on `bytes` as a file.
  template <typename Fn>
  void WithSource(const Bytes& bytes, Fn fn) {
    // ASSERT_TRUE works only in a function returning void, which is why Walk(), returning a value,
    // uses EXPECT_TRUE. A failed assertion here returns before `fn` runs; one inside `fn` leaves
    // only the lambda.
    WriteFile(path_, bytes);
    auto file = File::Open(path_, AccessMode::kRead);
    ASSERT_TRUE(file);
    ByteSource source(*file, file->size(), 65536);
    ASSERT_TRUE(source.Allocate());
    fn(source);
  }

  // Must stay ahead of `path_`, whose initializer calls dir_.File(): members are initialized in
  // the order of their declaration.
  TempDir dir_;
  std::string path_ = dir_.File("clip.ts");
};

// The audio and null packets carry the very same header as decoys, so a walk that took bytes from
// another PID would show extra matches and extra video.
TEST_F(TransportStreamTest, VideoPayloadWithoutPesHeadersAndOtherPids) {
  const Bytes es = Concat({Header43(), PictureData(400)});
  TsBuilder ts;
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}, {0x03, kAudioPid}});
  ts.Pes(kVideoPid, es);
  // Taken now because the audio PES below replaces the builder's last positions.
  const std::vector<uint64_t> positions = ts.last_es_positions();
  ts.Pes(kAudioPid, Concat({Header43(), PictureData(100)}), 0xC0);
  ts.Packet(kNullPid, Header43());

  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.end, TsWalker::End::kEndOfFile);
  EXPECT_EQ(walked.video, es);
  EXPECT_EQ(walked.positions, positions);
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{positions[7]});
  EXPECT_TRUE(walked.breaks.empty());
  // The 412 bytes of video and their PES header do not fit in two payloads of 184 bytes (368), so
  // they take three packets. The audio and null packets are not counted.
  EXPECT_EQ(walked.counts.video_packets, 3u);
}

// A file cut in the middle of a recording: the video before the first tables is read as well.
TEST_F(TransportStreamTest, VideoBeforeTheFirstTablesIsRead) {
  TsBuilder ts;
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
  const uint64_t first = ts.last_es_positions()[7];
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
  const uint64_t second = ts.last_es_positions()[7];
  // Stream() already names the video PID, so the walk need not wait for the tables, and meeting
  // them later does not disturb it.
  EXPECT_EQ(Walk(ts.bytes(), Stream()).matches, (std::vector<uint64_t>{first, second}));
}

// 00 00 01 B3 2D 01 | (audio packet, a video packet with an adaptation field and PCR) E0 24 ...
TEST_F(TransportStreamTest, HeaderSplitOverPacketsIsFoundWhereItsByte7Lies) {
  const Bytes header = Header43();
  TsBuilder ts;
  ts.Packet(
      kVideoPid,
      Concat({PesHeader(0xE0, 0), PictureData(100), Bytes(header.begin(), header.begin() + 6)}),
      {.unit_start = true});
  ts.Pes(kAudioPid, PictureData(300), 0xC0);
  ts.Packet(kVideoPid, Concat({Bytes(header.begin() + 6, header.end()), PictureData(50)}),
            {.pcr = 27000000});
  // The payload of this packet begins with header byte 6, so byte 7 lies one further on. The
  // adaptation field with the PCR pushes the payload back, hence the position comes from
  // last_payload() and not from the packet's start.
  const uint64_t byte7 = ts.last_payload() + 1;
  // Guards the test's own arithmetic: a wrong offset fails here and not as a puzzling mismatch
  // below.
  ASSERT_EQ(ts.bytes()[byte7], 0x24);

  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{byte7});
  EXPECT_EQ(walked.pcrs, std::vector<uint64_t>{27000000});
  EXPECT_TRUE(walked.breaks.empty());
}

// The header is split 6 + 6 over two packets and the second packet varies. The first row proves
// that the halves do match when nothing is missing, so the other two rows fail to match because of
// the break alone.
TEST_F(TransportStreamTest, BreaksKeepHeadersFromBeingJoinedAcrossMissingBytes) {
  const Bytes header = Header43();
  const Bytes front(header.begin(), header.begin() + 6);
  const Bytes back(header.begin() + 6, header.end());
  struct Case {
    const char* name;
    TsPacketOptions second;  // how the packet with the header's second half comes
    bool matched;
  };
  const Case cases[] = {
      {"counter follows on", {}, true},
      {"a packet lost (counter 1 skipped)", {.counter = 2}, false},
      {"signalled discontinuity", {.discontinuity = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts;
    ts.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), PictureData(20), front}),
              {.unit_start = true});
    ts.Packet(kVideoPid, Concat({back, PictureData(20)}), c.second);
    const uint64_t split = ts.last_payload() + 1;
    // A whole header follows in each case, showing that matching resumes after a break.
    ts.Packet(kVideoPid, Concat({header, PictureData(20)}));
    const uint64_t whole = ts.last_payload() + 7;
    const Walked walked = Walk(ts.bytes(), Stream());
    const std::vector<uint64_t> expected =
        c.matched ? std::vector<uint64_t>{split, whole} : std::vector<uint64_t>{whole};
    EXPECT_EQ(walked.matches, expected);
  }
}

// A packet sent twice is read once; the header split between it and the next is still whole.
TEST_F(TransportStreamTest, ARepeatedPacketIsReadOnce) {
  const Bytes header = Header43();
  const Bytes first =
      Concat({PesHeader(0xE0, 0), PictureData(20), Bytes(header.begin(), header.begin() + 5)});
  TsBuilder ts;
  ts.Packet(kVideoPid, first, {.unit_start = true});
  // Same counter and same bytes as the packet before, which marks it as a repeat and not as a lost
  // or new packet.
  ts.Packet(kVideoPid, first, {.unit_start = true, .counter = 0});
  ts.Packet(kVideoPid, Concat({Bytes(header.begin() + 5, header.end()), PictureData(20)}));
  // The packet starts with header byte 5, so byte 7 is two bytes in.
  const uint64_t byte7 = ts.last_payload() + 2;
  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{byte7});
  // One copy of the first packet gives 20 + 5 bytes and the last packet 7 + 20, 52 in all. Reading
  // the repeat would add 25 and put foreign bytes in the middle of the header.
  EXPECT_EQ(walked.video.size(), 20 + 5 + 7 + 20u);
  EXPECT_TRUE(walked.breaks.empty());
}

// Each skipped packet holds a complete matching header in plain bytes, so only the flags in its
// packet header can keep it out of the matches.
TEST_F(TransportStreamTest, ErrorFlaggedAndScrambledPacketsAreSkipped) {
  TsBuilder ts;
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
  const uint64_t first = ts.last_es_positions()[7];
  ts.Packet(kVideoPid, Concat({Header43(), PictureData(20)}), {.transport_error = true});
  ts.Packet(kVideoPid, Concat({Header43(), PictureData(20)}), {.scrambling = 2});
  ts.Packet(kVideoPid, Concat({Header43(), PictureData(20)}), {.scrambling = 3});
  ts.Packet(kVideoPid, Concat({PictureData(3), Header43(), PictureData(20)}));
  // Three filler bytes come first, so byte 7 of the header is at 3 + 7 = 10 in the payload.
  const uint64_t last = ts.last_payload() + 10;
  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.matches, (std::vector<uint64_t>{first, last}));
  // One packet from the first PES, two scrambled and the last one make 4: scrambled packets count
  // as video packets even though their payload is not read.
  EXPECT_EQ(walked.counts.video_packets, 4u);  // the error-flagged one is not counted
  EXPECT_EQ(walked.counts.scrambled_packets, 2u);
}

// Junk between packets (holding a matching header and sync bytes), then the stream goes on.
TEST_F(TransportStreamTest, JunkBetweenPacketsIsSkippedAndTheWalkFindsItsStepAgain) {
  Bytes junk = Concat({PictureData(90), Header43(), PictureData(200)});
  // These two sync bytes tempt a search that settles for too short a run. They are 188 apart,
  // which is one packet step for the 188-byte format only; for 192 and 204 they are merely stray
  // sync bytes.
  junk[5] = kTsSyncByte;
  junk[5 + 188] = kTsSyncByte;  // one spacing apart, but no run of five
  for (const TsFormat format : {TsFormat::kTs188, TsFormat::kM2ts192, TsFormat::kTs204}) {
    SCOPED_TRACE(static_cast<int>(format));
    TsBuilder ts(format);
    ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
    const uint64_t first = ts.last_es_positions()[7];
    // The packet before the junk cannot show where it ends (no sync byte follows): it is skipped
    // with the junk.
    ts.Packet(kAudioPid, PictureData(184));
    ts.Raw(junk);
    // These 912 bytes need at least five packets (4 x 184 is 736), enough for a run of five sync
    // bytes after the junk. The header sits past the first packet of the PES.
    ts.Pes(kVideoPid, Concat({PictureData(300), Header43(), PictureData(600)}));
    const uint64_t second = ts.last_es_positions()[300 + 7];
    // In the 192-byte format four bytes precede each sync byte, so the first one is at offset 4.
    const uint64_t first_sync = format == TsFormat::kM2ts192 ? 4 : 0;
    const Walked walked = Walk(ts.bytes(), Stream(kVideoPid, ts.packet_size(), first_sync));
    EXPECT_EQ(walked.matches, (std::vector<uint64_t>{first, second}));
    // The junk and the audio packet lost with it are one damaged place and cause one break, not
    // one for each piece skipped.
    EXPECT_EQ(walked.counts.damaged_places, 1u);
    EXPECT_EQ(walked.breaks.size(), 1u);
  }
}

// A packet cut short by a recording fault, its last bytes 00 00 01 B3 2D 01 E0: the next packet's
// sync byte 0x47 would make byte 7 of a header with frame-rate code 7. The cut packet is not read.
TEST_F(TransportStreamTest, APacketCutShortIsNotJoinedToTheNextPacket) {
  // Frame-rate code 7 is chosen so that the low half of the sync byte 0x47 agrees with it. The
  // same header is passed to Walk() as the pattern, since the default one has code 4.
  const Bytes header = SequenceHeader(720, 480, 2, 7);
  TsBuilder ts;
  ts.Pes(kVideoPid, Concat({header, PictureData(100)}));
  const uint64_t first = ts.last_es_positions()[7];
  // A separate builder makes the packet whole so that it can be cut. Its 4-byte packet header, 89
  // filler bytes and 7 header bytes make exactly the 100 bytes kept, so the cut falls just before
  // byte 7.
  TsBuilder cut;
  cut.Packet(kVideoPid,
             Concat({PictureData(89), Bytes(header.begin(), header.begin() + 7), PictureData(88)}),
             {.counter = 1});
  ts.Raw(Bytes(cut.bytes().begin(), cut.bytes().begin() + 100));
  const uint64_t next = ts.bytes().size();
  for (int i = 0; i < 6; ++i) {
    // The counters run on from the cut packet's 1, so they would give no hint of a loss if that
    // packet were read. Six packets in a row let the walk find its step again.
    ts.Packet(kVideoPid, PictureData(184), {.counter = static_cast<uint8_t>(2 + i)});
  }
  const Walked walked = Walk(ts.bytes(), Stream(), 1048576, header);
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{first});
  EXPECT_EQ(walked.counts.damaged_places, 1u);
  // The first byte handed on after the break is the first payload byte of the next whole packet,
  // right behind its 4-byte header: a payload of 184 bytes leaves no room for an adaptation field.
  EXPECT_EQ(walked.positions[walked.breaks.at(0)], next + 4);
}

TEST_F(TransportStreamTest, DamageAtTheEndOfTheFileEndsTheWalk) {
  TsBuilder ts;
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
  const uint64_t first = ts.last_es_positions()[7];
  // The leading sync byte stands where the next packet is due, so the video packet before it still
  // shows where it ends and is read. The header in the damaged bytes must not match, and finding
  // no more packets is an ordinary end of file.
  ts.Raw(Concat({{kTsSyncByte}, PictureData(500), Header43()}));
  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.end, TsWalker::End::kEndOfFile);
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{first});
}

// The file ends right on byte 7, inside the second video packet. Unlike a packet cut short in
// mid-file, this one has no next sync byte to expect, so what it holds is still read.
TEST_F(TransportStreamTest, APacketCutByTheEndOfTheFileGivesWhatItHolds) {
  TsBuilder ts;
  ts.Pes(kVideoPid, Concat({PictureData(300), Header43(), PictureData(300)}));
  const uint64_t byte7 = ts.last_es_positions()[307];
  const Bytes cut(ts.bytes().begin(), ts.bytes().begin() + static_cast<ptrdiff_t>(byte7 + 1));
  EXPECT_EQ(Walk(cut, Stream()).matches, std::vector<uint64_t>{byte7});
}

// Cuts one PES packet at a chosen byte and checks that its header is dropped to the last byte
// wherever the cut falls. An audio packet sits between the two parts, so the state of a half-read
// PES header has to last across packets of other PIDs.
TEST_F(TransportStreamTest, PesHeadersOfEitherSyntaxAndOverTwoPackets) {
  using Stamps = PacketSyntax::Stamps;
  struct Case {
    const char* name;
    PacketSyntax syntax;
    size_t first_payload;  // bytes of the PES in the first packet (the rest in the second)
  };
  const Case cases[] = {
      {"MPEG-2", PacketSyntax::Mpeg2(), 184},
      {"MPEG-2 with 200 header data bytes, over two packets", PacketSyntax::Mpeg2(200), 184},
      {"MPEG-2 header cut after its length byte", PacketSyntax::Mpeg2(20), 9},
      {"MPEG-2 header cut before its length byte", PacketSyntax::Mpeg2(20), 7},
      {"MPEG-1 with stuffing, STD and time stamps", PacketSyntax::Mpeg1(Stamps::kPtsDts, 5, true),
       184},
      {"MPEG-1 header cut in its stuffing", PacketSyntax::Mpeg1(Stamps::kPts, 10), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes es = Concat({Header43(), PictureData(300)});
    const Bytes pes = Concat({PesHeader(0xE0, es.size(), c.syntax), es});
    // The header's length is whatever the syntax under test made it, so it is measured rather than
    // written out for each row.
    const size_t header = pes.size() - es.size();
    const size_t end = std::min<size_t>(c.first_payload + 180, pes.size());
    TsBuilder ts;
    ts.Packet(kVideoPid, Bytes(pes.begin(), pes.begin() + static_cast<ptrdiff_t>(c.first_payload)),
              {.unit_start = true});
    const uint64_t first_payload = ts.last_payload();
    ts.Packet(kAudioPid, PictureData(184));
    ts.Packet(kVideoPid, Bytes(pes.begin() + static_cast<ptrdiff_t>(c.first_payload),
                               pes.begin() + static_cast<ptrdiff_t>(end)));
    const uint64_t second_payload = ts.last_payload();
    std::vector<uint64_t> expected;
    // With 200 header data bytes the header is 209 bytes long. The first packet's 184 then hold no
    // video, and the second packet's video starts 209 - 184 = 25 bytes in and runs to `end`, 364,
    // giving 155 positions.
    for (size_t i = header; i < end; ++i) {
      expected.push_back(i < c.first_payload ? first_payload + i
                                             : second_payload + (i - c.first_payload));
    }
    const Walked walked = Walk(ts.bytes(), Stream());
    EXPECT_EQ(walked.positions, expected);
    EXPECT_EQ(walked.video,
              Bytes(es.begin(), es.begin() + static_cast<ptrdiff_t>(expected.size())));
  }
}

// The refusal must last for the whole PES packet: its second transport packet carries a full
// matching header too, yet has no PES header of its own to judge by. Reading resumes with the next
// unit start, so only the third header matches.
TEST_F(TransportStreamTest, PesPacketsThatAreNotReadableVideoAreSkipped) {
  const Bytes es = Concat({Header43(), PictureData(100)});
  Bytes scrambled = PesHeader(0xE0, 0);
  scrambled[6] |= 0x10;  // PES_scrambling_control '01'
  struct Case {
    const char* name;
    Bytes pes_header;
  };
  const Case cases[] = {
      {"private stream", PesHeader(0xBD, 0)},
      {"audio stream id", PesHeader(0xC0, 0)},
      {"scrambled PES", scrambled},
      {"no start code", Bytes{0x00, 0x00, 0x02, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts;
    ts.Packet(kVideoPid, Concat({c.pes_header, es}), {.unit_start = true});
    ts.Packet(kVideoPid, es);  // the rest of that PES packet
    ts.Pes(kVideoPid, es);
    const uint64_t byte7 = ts.last_es_positions()[7];
    EXPECT_EQ(Walk(ts.bytes(), Stream()).matches, std::vector<uint64_t>{byte7});
  }
}

TEST_F(TransportStreamTest, BytesPastAStatedPesLengthAreNotPayload) {
  const Bytes es = Concat({Header43(), PictureData(20)});
  Bytes header = PesHeader(0xE0, es.size(), PacketSyntax::Mpeg2(), false);
  TsBuilder ts;
  // 32 bytes of payload stated, then a header the PES packet does not hold.
  ts.Packet(kVideoPid, Concat({header, es, Header43()}), {.unit_start = true});
  // Byte 7 is counted from the start of the payload, past the PES header. The stated 32 bytes are
  // the 12 of the sequence header and the 20 that follow; the second header in the packet lies
  // beyond them.
  const uint64_t byte7 = ts.last_payload() + header.size() + 7;
  const Walked walked = Walk(ts.bytes(), Stream());
  EXPECT_EQ(walked.matches, std::vector<uint64_t>{byte7});
  EXPECT_EQ(walked.video, es);
}

// The program's map names another video PID half-way: the walk follows it, and leaves the old.
TEST_F(TransportStreamTest, ANewMapMovesTheWalkToItsVideoPid) {
  TsBuilder ts;
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));
  const uint64_t first = ts.last_es_positions()[7];
  // The PID holds a readable header before the map names it, so a walk that followed any
  // video-like PID would match here.
  ts.Pes(0x200, Concat({Header43(), PictureData(100)}));  // not (yet) the video
  ts.Pmt(kPmtPid, 1, 0x200, {{0x01, 0x200}}, 1);
  ts.Pes(kVideoPid, Concat({Header43(), PictureData(100)}));  // no longer the video
  ts.Pes(0x200, Concat({Header43(), PictureData(100)}));
  const uint64_t second = ts.last_es_positions()[7];
  const Walked walked = Walk(ts.bytes(), Stream());
  // Of the four headers, the first and the last lie on the PID that the map in force names.
  EXPECT_EQ(walked.matches, (std::vector<uint64_t>{first, second}));
  // The change of PID is itself a break, so the end of the old stream cannot join the start of the
  // new one.
  EXPECT_EQ(walked.breaks.size(), 1u);
}

// The same stream read through blocks of every size gives the same walk (packets that straddle
// two reads are whole all the same).
TEST_F(TransportStreamTest, ResultsDoNotDependOnTheReadSize) {
  for (const TsFormat format : {TsFormat::kTs188, TsFormat::kM2ts192, TsFormat::kTs204}) {
    SCOPED_TRACE(static_cast<int>(format));
    TsBuilder ts(format);
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}});
    for (int i = 0; i < 30; ++i) {
      // The 37 * i filler bytes shift the header a little further each time, so it falls at many
      // places in the packets and across their borders.
      ts.Pes(kVideoPid, Concat({PictureData(static_cast<size_t>(37 * i)), Header43(),
                                PictureData(500, static_cast<uint8_t>(i))}));
      // A PCR takes an 8-byte adaptation field, and with 176 bytes of payload that fills the 184
      // bytes after the packet header. Being last before the junk, this audio packet is the one
      // given up with it, so no video is lost and all 30 headers match.
      ts.Packet(kAudioPid, PictureData(176), {.pcr = uint64_t{1000} * static_cast<uint64_t>(i)});
      if (i % 7 == 3) {
        ts.Raw(PictureData(static_cast<size_t>(50 + i)));
      }
    }
    const TsVideoStream stream =
        Stream(kVideoPid, ts.packet_size(), format == TsFormat::kM2ts192 ? 4 : 0);
    const Walked whole = Walk(ts.bytes(), stream);
    EXPECT_EQ(whole.matches.size(), 30u);
    // Junk is added at i = 3, 10, 17 and 24, hence four damaged places.
    EXPECT_EQ(whole.counts.damaged_places, 4u);
    // None of these sizes is a multiple of 188, 192 or 204, so packets straddle the reads; 7 is
    // smaller than a packet, so each packet needs many.
    for (const size_t block : {size_t{7}, size_t{4096}, size_t{65535}}) {
      SCOPED_TRACE(block);
      EXPECT_TRUE(Walk(ts.bytes(), stream, block) == whole);
    }
  }
}

// --- What is found before the walk --------------------------------------------------------------

TEST_F(TransportStreamTest, FindsTheVideoStreamFromTheTablesOrFromItsPackets) {
  // Each row pairs a stream with what the search must report. `other_codec` is named in just the
  // two rows where the tables list a codec that is not followed and nothing else is found.
  struct Case {
    const char* name;
    TsBuilder ts;
    TsSearch status;
    uint16_t program, video, pcr;
    uint8_t stream_type = 0;
    CodecId other_codec = CodecId::kNone;
    CodecId codec = CodecId::kNone;
  };
  std::vector<Case> cases;
  {
    TsBuilder ts;  // program 1 carries VVC, program 2 MPEG-2 video with the PCR on its own PID
    ts.Pat({{1, 0x1000}, {2, 0x1020}});
    ts.Pmt(0x1000, 1, 0x1100, {{0x33, 0x1100}, {0x0F, 0x1101}});
    ts.Pmt(0x1020, 2, 0x2FF, {{0x03, 0x201}, {0x02, 0x200}});
    ts.Pes(0x200, Concat({Header43(), PictureData(100)}));
    cases.push_back(
        {"second program", ts, TsSearch::kFound, 2, 0x200, 0x2FF, 0x02, {}, CodecId::kMpegVideo});
  }
  {
    TsBuilder ts;  // no tables at all: the PID whose video PES shows a sequence header
    // Four PIDs, one right answer: 0x300 has a header but an audio stream id, 0x301 is video
    // without a header, and 0x303 has one but comes after 0x302. The header on 0x302 lies 250
    // bytes in, past its first packet, so one packet per PID is not enough to decide.
    ts.Pes(0x300, Concat({PictureData(50), Header43()}), 0xC0);
    ts.Pes(0x301, PictureData(300), 0xE0);
    ts.Pes(0x302, Concat({PictureData(250), Header43(), PictureData(10)}), 0xE1);
    ts.Pes(0x303, Concat({Header43(), PictureData(10)}), 0xE0);
    // Without tables the program number and stream type are 0, and the video PID serves as the
    // clock's PID too.
    cases.push_back(
        {"by its packets", ts, TsSearch::kFound, 0, 0x302, 0x302, 0, {}, CodecId::kMpegVideo});
  }
  {
    TsBuilder ts;  // tables list H.264 only: followed by its stream type
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x1B, 0x100}});
    const Bytes nal_units = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x67, 0x42,
                             0xC0, 0x1E, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x00, 0x00, 0x01, 0x65};
    ts.Pes(0x100, Concat({nal_units, PictureData(300)}));
    cases.push_back({"H.264 only", ts, TsSearch::kFound, 1, 0x100, 0x100, 0x1B, {}, CodecId::kAvc});
  }
  {
    TsBuilder ts;  // tables list HEVC only: followed by its stream type
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x24, 0x100}});
    const Bytes nal_units = {0x00, 0x00, 0x00, 0x01, 0x46, 0x01, 0x10, 0x00, 0x00, 0x01, 0x40};
    ts.Pes(0x100, Concat({nal_units, PictureData(300)}));
    cases.push_back({"HEVC only", ts, TsSearch::kFound, 1, 0x100, 0x100, 0x24, {}, CodecId::kHevc});
  }
  {
    TsBuilder ts;  // tables list VVC only; its NAL units never hold 00 00 01 B3 either
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x33, 0x100}});
    const Bytes nal_units = {0x00, 0x00, 0x00, 0x01, 0x00, 0xA1, 0x10, 0x00, 0x00, 0x01, 0x00};
    ts.Pes(0x100, Concat({nal_units, PictureData(300)}));
    cases.push_back({"VVC only", ts, TsSearch::kNotFound, 0, kNoPid, kNoPid, 0, CodecId::kVvc});
  }
  {
    TsBuilder ts;  // MPEG-1 video listed as private data, as FFmpeg writes it in 192-byte mode
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x1FF, {{0x06, 0x100}, {0x03, 0x101}});
    ts.Pes(0x101, Concat({Header43(), PictureData(10)}), 0xC0);
    ts.Pes(0x100, Concat({Header43(), PictureData(10)}));
    // The stream is recognized by its packets, so program and stream type stay 0, but the clock's
    // PID is still taken from the map that lists it. The audio PID's header, sent first, is passed
    // over.
    cases.push_back(
        {"private data", ts, TsSearch::kFound, 0, 0x100, 0x1FF, 0, {}, CodecId::kMpegVideo});
  }
  {
    // MPEG-4 Part 2 listed as what it is: its group-of-VOP start code is 00 00 01 B3 as well, but
    // a stream goes only to the codec its map names, so it is not taken for MPEG video.
    TsBuilder ts;
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0x10, 0x100}});
    const Bytes group_of_vop = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00};
    ts.Pes(0x100, Concat({group_of_vop, PictureData(100), group_of_vop, PictureData(100)}));
    cases.push_back(
        {"MPEG-4 listed", ts, TsSearch::kNotFound, 0, kNoPid, kNoPid, 0, CodecId::kMpeg4Visual});
  }
  {
    // Unlisted, a sequence header start code whose codes are forbidden is no MPEG video either.
    TsBuilder ts;
    // Read as a sequence header, 00 10 07 gives a width of 1 and a height of 7, and the next byte,
    // 00, gives aspect code 0 and frame-rate code 0, both forbidden. The start code alone is
    // therefore not enough.
    const Bytes group_of_vop = {0x00, 0x00, 0x01, 0xB3, 0x00, 0x10, 0x07, 0x00, 0x00};
    ts.Pes(0x100, Concat({group_of_vop, PictureData(100)}));
    cases.push_back({"forbidden codes, no tables", ts, TsSearch::kNotFound, 0, kNoPid, kNoPid});
  }
  {
    TsBuilder ts;  // neither tables nor video
    ts.Pes(0x100, PictureData(1000));
    cases.push_back({"nothing", ts, TsSearch::kNotFound, 0, kNoPid, kNoPid});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithSource(c.ts.bytes(), [&](ByteSource& source) {
      // A fresh description for each row, so values found in one stream cannot pass for results of
      // the next.
      TsVideoStream stream;
      EXPECT_EQ(FindConvertedVideoStream(source, {188, 0}, stream), c.status);
      EXPECT_EQ(stream.program_number, c.program);
      EXPECT_EQ(stream.video_pid, c.video);
      EXPECT_EQ(stream.pcr_pid, c.pcr);
      EXPECT_EQ(stream.stream_type, c.stream_type);
      EXPECT_EQ(stream.other_codec, c.other_codec);
      EXPECT_EQ(stream.codec, c.codec);
    });
  }
}

TEST_F(TransportStreamTest, TheFirstSequenceHeaderAndWhatFollowsIt) {
  // The high half of the byte after B5 tells which extension it is: 1 here, the sequence extension
  // that marks MPEG-2.
  const Bytes mpeg2_extension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
  // Here that half is 8, a picture coding extension. It shares the start code, so a check for 00
  // 00 01 B5 alone would wrongly report MPEG-2.
  const Bytes picture_extension = {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0x41, 0x80};
  const Bytes header = SequenceHeader(1440, 1080, 3, 3);
  struct Case {
    const char* name;
    Bytes after;  // what follows the header
    bool extension;
  };
  const Case cases[] = {
      {"sequence extension", Concat({mpeg2_extension, PictureData(50)}), true},
      {"only another extension", Concat({picture_extension, PictureData(50)}), false},
      {"MPEG-1: none", PictureData(50), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts;
    // Cut after 9 of the 12 header bytes: byte 7 is already there, but the extension can be judged
    // only once the rest has come from the next packet.
    ts.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), Bytes(header.begin(), header.begin() + 9)}),
              {.unit_start = true, .pcr = 5000});
    ts.Packet(kVideoPid, Concat({Bytes(header.begin() + 9, header.end()), c.after}));
    // A later header of another size and a later PCR: the result must keep 1440 x 1080 and 5000
    // from the first packet.
    ts.Packet(kVideoPid, Header43(), {.pcr = 9000});
    WithSource(ts.bytes(), [&](ByteSource& source) {
      const VideoStart start = FindVideoStart(source, Stream());
      // `video` is empty unless a header was found, so this must stop the lambda before the lines
      // that dereference it.
      ASSERT_EQ(start.status, TsSearch::kFound);
      EXPECT_EQ(start.video->width, 1440u);
      EXPECT_EQ(start.video->height, 1080u);
      EXPECT_EQ(start.video->current_aspect, 3);
      EXPECT_EQ(start.video->frame_rate, "25");
      EXPECT_EQ(start.video->mpeg_version, c.extension ? 2 : 1);
      EXPECT_EQ(start.head.first_pcr, std::optional<uint64_t>(5000));
    });
  }
}

// Every video packet scrambled: no header, and the counts say why.
TEST_F(TransportStreamTest, NoSequenceHeaderWhenTheVideoIsScrambled) {
  TsBuilder ts;
  for (int i = 0; i < 5; ++i) {
    ts.Packet(kVideoPid, Concat({PesHeader(0xE0, 0), Header43()}),
              {.unit_start = true, .scrambling = 2});
  }
  WithSource(ts.bytes(), [&](ByteSource& source) {
    const VideoStart start = FindVideoStart(source, Stream());
    EXPECT_EQ(start.status, TsSearch::kNotFound);
    // The counts come back even though nothing was found, and equal numbers of video and scrambled
    // packets let a caller explain the failure.
    EXPECT_EQ(start.head.counts.video_packets, 5u);
    EXPECT_EQ(start.head.counts.scrambled_packets, 5u);
  });
}

TEST_F(TransportStreamTest, PlayingTimeFromTheFirstAndLastClockAcrossAWrap) {
  TsBuilder ts;
  // The clock starts 27,000,000 ticks before the modulus and ends at 54,000,000 after it. The last
  // value is smaller than the first, and the time between is 81,000,000 ticks at 27 MHz, 3
  // seconds.
  const uint64_t first = kPcrModulus - 27000000;  // one second before the wrap
  ts.Packet(0x1FF, {}, {.pcr = first, .no_payload = true});
  for (int i = 0; i < 50; ++i) {
    ts.Pes(kVideoPid, PictureData(400));
  }
  ts.Packet(0x1FF, {}, {.pcr = 54000000, .no_payload = true});  // two seconds after it
  // Last in the file, so a search that ignored the PID would take it and arrive at about 4.67
  // seconds.
  ts.Packet(0x1FE, {}, {.pcr = 99000000, .no_payload = true});  // another PID's clock
  TsVideoStream stream = Stream();
  stream.pcr_pid = 0x1FF;
  WithSource(ts.bytes(), [&](ByteSource& source) {
    const VideoStart start = FindVideoStart(source, stream);
    ASSERT_EQ(start.head.first_pcr, std::optional<uint64_t>(first));
    // Neither 5000 nor the last start is on a packet border. The last 400 bytes are 24 bytes of an
    // older packet and then the two closing clock packets, so the search must find the packet step
    // for itself.
    for (const uint64_t from : {uint64_t{0}, uint64_t{5000}, source.size() - 400}) {
      SCOPED_TRACE(from);
      const std::optional<uint64_t> last = FindLastPcr(source, stream, from, source.size());
      ASSERT_EQ(last, std::optional<uint64_t>(54000000));
      EXPECT_DOUBLE_EQ(PcrSeconds(*start.head.first_pcr, *last), 3.0);
    }
  });
}

}  // namespace
}  // namespace quadrel::test

// A stream of NAL units fed as runs of pieces (the payloads of transport packets, one buffer with
// other bytes between them) is searched as one stretch: the finds must be those of the same
// pieces fed one by one, wherever the piece borders cut the start codes and the SPS, whatever
// the bytes between the pieces hold.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/avc/AvcVideoStream.h"
#include "core/hevc/HevcVideoStream.h"
#include "core/media/VideoCodec.h"
#include "tests/support/AvcBuilder.h"
#include "tests/support/HevcBuilder.h"
#include "tests/support/StreamBuilder.h"

namespace quadrel {
namespace {

using test::Bytes;

struct Codec {
  const char* name;
  std::unique_ptr<VideoStream> (*make)();
  Bytes sps;        // the stream's first SPS
  Bytes other_sps;  // one of the same picture size with another aspect
  Bytes delimiter;
  Bytes zeros;  // a unit whose payload holds zero bytes (emulation prevention among them)
  Bytes slice;
};

Codec Avc() {
  test::SpsFields other;
  other.aspect_ratio_idc = 14;
  const Bytes payload = {0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x80};
  return {"H.264",
          &avc::MakeAvcVideoStream,
          test::SpsNal({}),
          test::SpsNal(other),
          test::AccessUnitDelimiter(),
          test::NalUnit(0x06, payload),
          test::SliceNal(300)};
}

Codec Hevc() {
  test::HevcSpsFields other;
  other.aspect_ratio_idc = 14;
  const Bytes payload = {0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x80};
  return {"HEVC",
          &hevc::MakeHevcVideoStream,
          test::HevcSpsNal({}),
          test::HevcSpsNal(other),
          test::HevcAccessUnitDelimiter(),
          test::HevcNal(39, payload),
          test::HevcSliceNal(300)};
}

// Start codes of three and four bytes, zero bytes after a unit, units with zeros inside.
Bytes StreamOf(const Codec& c) {
  const Bytes three = {0x00, 0x00, 0x01};
  const Bytes four = {0x00, 0x00, 0x00, 0x01};
  return test::Concat({four,        c.delimiter,  three, c.sps,   {0x00, 0x00, 0x00},
                       four,        c.zeros,      three, c.slice, three,
                       c.other_sps, {0x00, 0x00}, four,  c.zeros, four,
                       c.slice,     four,         c.sps, three,   c.sps,
                       three,       c.slice});
}

// A find as the sink sees it.
struct Find {
  AspectSite::Kind kind;
  uint64_t position;
  std::string list_line;
  std::vector<FieldChange> changes;
  bool operator==(const Find&) const = default;
};

class Finds final : public SiteSink {
public:
  bool OnSite(const AspectSite& site) override {
    found.push_back({site.kind,
                     site.position,
                     site.list_line,
                     {site.changes.begin(), site.changes.begin() + site.change_count}});
    return true;
  }
  std::vector<Find> found;
};

class NoLookBack final : public LookBack {
public:
  size_t CopyAside(uint64_t /*position*/, uint8_t* /*out*/, size_t /*count*/) override { return 0; }
};

// The stream cut into pieces of `sizes` (in turn), the first one `first` bytes long, laid out in
// one buffer with a few bytes between each two that could pass for zeros, a start code or an
// SPS header.
struct Layout {
  Bytes buffer;
  std::vector<PayloadPiece> pieces;
};

Layout LayOut(const Bytes& stream, const std::vector<size_t>& sizes, size_t first,
              uint8_t sps_header) {
  const uint8_t between[] = {0x00, 0x00, 0x01, sps_header, 0x00, 0x47};
  Layout layout;
  layout.buffer.reserve(stream.size() * 2 + 64);
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t at = 0, i = 0; at < stream.size(); ++i) {
    for (size_t k = 0; k < (i * 7) % 6; ++k) {
      layout.buffer.push_back(between[(i + k) % sizeof between]);
    }
    const size_t size = std::min(i == 0 ? first : sizes[i % sizes.size()], stream.size() - at);
    spans.emplace_back(layout.buffer.size(), size);
    layout.buffer.insert(layout.buffer.end(), stream.begin() + static_cast<long>(at),
                         stream.begin() + static_cast<long>(at + size));
    at += size;
  }
  for (const auto& [offset, size] : spans) {
    const uint64_t position = 1000 + offset;
    layout.pieces.push_back({{layout.buffer.data() + offset, size}, position, position, {}});
  }
  return layout;
}

// The finds of a scan fed the pieces in runs of `run_pieces` (0: each piece with Feed).
std::vector<Find> Scan(const Codec& codec, const Bytes& stream, bool listing,
                       std::span<const PayloadPiece> pieces, size_t run_pieces) {
  const auto video = codec.make();
  EXPECT_FALSE(video->FeedHead({stream, 0, 0, {}}));
  NoLookBack look_back;
  EXPECT_EQ(video->Begin({1, listing, {}}, look_back), StartRefusal::kNone);
  Finds sink;
  if (run_pieces == 0) {
    for (const PayloadPiece& piece : pieces) {
      EXPECT_TRUE(video->Feed(piece, sink));
    }
  }
  for (size_t at = 0; run_pieces > 0 && at < pieces.size(); at += run_pieces) {
    EXPECT_TRUE(video->FeedRun(pieces.subspan(at, std::min(run_pieces, pieces.size() - at)), sink));
  }
  EXPECT_TRUE(video->End(sink));
  return sink.found;
}

TEST(ParameterSetRun, FindsWhatPieceByPieceFinds) {
  for (const Codec& codec : {Avc(), Hevc()}) {
    const Bytes stream = StreamOf(codec);
    for (const bool listing : {false, true}) {
      for (const std::vector<size_t>& sizes :
           std::vector<std::vector<size_t>>{{184}, {1}, {2, 3}, {5}, {13}, {184, 1, 170}}) {
        for (size_t first = 1; first <= 184; ++first) {
          SCOPED_TRACE(testing::Message() << codec.name << (listing ? " listing" : " changing")
                                          << " pieces of " << sizes[0] << " first " << first);
          const Layout layout = LayOut(stream, sizes, first, codec.sps[0]);
          const std::vector<Find> by_piece = Scan(codec, stream, listing, layout.pieces, 0);
          ASSERT_EQ(by_piece.size(), 4u);  // the other SPS is of the stream too
          for (const size_t run_pieces : {size_t{3}, size_t{64}}) {
            ASSERT_EQ(Scan(codec, stream, listing, layout.pieces, run_pieces), by_piece)
                << "runs of " << run_pieces;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quadrel

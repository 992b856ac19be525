#include "core/mpeg/HeaderMatcher.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <utility>
#include <vector>

namespace quadrel {
namespace {

using Pattern = std::array<uint8_t, 8>;

struct Found {
  uint64_t position;
  std::array<uint8_t, 4> header_bytes;
  bool operator==(const Found&) const = default;
};

class Collect : public MatchSink {
public:
  bool OnMatch(const HeaderMatch& match) override {
    found.push_back({match.position, match.header_bytes});
    return true;
  }
  std::vector<Found> found;
};

// The rule exactly as stated, one byte at a time with an 8-byte window.
std::vector<Found> MatchByteByByte(Pattern pattern, const std::vector<uint8_t>& bytes) {
  pattern[7] &= 0x0F;
  uint8_t window[8] = {};
  std::vector<Found> found;
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (int k = 0; k < 7; ++k) {
      window[k] = window[k + 1];
    }
    window[7] = bytes[i];
    if (std::equal(window, window + 7, pattern.begin())) {
      const uint8_t as_found = window[7];
      window[7] &= 0x0F;
      if (window[7] == pattern[7]) {
        found.push_back({i, {window[4], window[5], window[6], as_found}});
      }
    }
  }
  return found;
}

std::vector<Found> MatchInPieces(const Pattern& pattern, const std::vector<uint8_t>& bytes,
                                 const std::vector<size_t>& piece_sizes) {
  HeaderMatcher matcher(pattern);
  Collect sink;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    const size_t n = std::min(piece_sizes[i % piece_sizes.size()], bytes.size() - at);
    EXPECT_TRUE(matcher.Feed(bytes.data() + at, n, at, sink));
    at += n;
  }
  return sink.found;
}

TEST(HeaderMatcher, SplitHeaderIsFoundInTheLaterPiece) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  // 00 00 01 B3 | 2D 01 E0 | 34: the aspect code differs from the pattern's, the rate agrees.
  const std::vector<uint8_t> first = {0x55, 0x00, 0x00, 0x01, 0xB3};
  const std::vector<uint8_t> second = {0x2D, 0x01, 0xE0, 0x34, 0x55};
  HeaderMatcher matcher(pattern);
  Collect sink;
  matcher.Feed(first.data(), first.size(), 1000, sink);
  EXPECT_TRUE(sink.found.empty());
  matcher.Feed(second.data(), second.size(), 5000, sink);
  ASSERT_EQ(sink.found.size(), 1u);
  EXPECT_EQ(sink.found[0], (Found{5003, {0x2D, 0x01, 0xE0, 0x34}}));
}

// A header spread over three pieces that lie far apart in the file (as in transport packets):
// the match is the file position of byte 7, in whichever piece it lies.
TEST(HeaderMatcher, HeaderOverPiecesWithGapsBetween) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  struct Case {
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<uint64_t> positions;
    uint64_t expected;
  };
  const Case cases[] = {
      // 00 00 | 01 B3 2D | 01 E0 24
      {{{0x00, 0x00}, {0x01, 0xB3, 0x2D}, {0x01, 0xE0, 0x24}}, {184, 372, 560}, 562},
      // 00 | 00 01 B3 2D 01 E0 | 24: byte 7 alone in the last piece
      {{{0x00}, {0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0}, {0x24, 0x55}}, {187, 192, 4000}, 4000},
      // the later piece lies before the earlier one in the file
      {{{0x00, 0x00, 0x01, 0xB3}, {0x2D, 0x01, 0xE0, 0x24}}, {9000, 100}, 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    HeaderMatcher matcher(pattern);
    Collect sink;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      matcher.Feed(c.pieces[i].data(), c.pieces[i].size(), c.positions[i], sink);
    }
    ASSERT_EQ(sink.found.size(), 1u);
    EXPECT_EQ(sink.found[0], (Found{c.expected, {0x2D, 0x01, 0xE0, 0x24}}));
  }
}

// After a break in the stream no header is put together from bytes on both sides of it; a header
// that starts after the break is still found.
TEST(HeaderMatcher, ResetForgetsTheBytesBeforeABreak) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  const std::vector<uint8_t> before = {0x55, 0x00, 0x00, 0x01, 0xB3};
  const std::vector<uint8_t> after = {0x2D, 0x01, 0xE0, 0x24, 0x00, 0x00,
                                      0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  HeaderMatcher matcher(pattern);
  Collect sink;
  matcher.Feed(before.data(), before.size(), 0, sink);
  matcher.Reset();
  matcher.Feed(after.data(), after.size(), 1000, sink);
  ASSERT_EQ(sink.found.size(), 1u);
  EXPECT_EQ(sink.found[0].position, 1011u);
}

TEST(HeaderMatcher, OtherSizeOrFrameRateDoesNotMatch) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  const std::vector<uint8_t> bytes = {
      0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x23,  // frame rate 3
      0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x24,  // 720 x 576
      0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0xF4,  // any aspect code
  };
  const auto found = MatchInPieces(pattern, bytes, {bytes.size()});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].position, 23u);
}

// Byte 7 of a header (0x21, frame-rate code 1) is reduced to 01 in the window, and with the 00 00
// before it and the B3 after it starts the next header: the rule finds both.
TEST(HeaderMatcher, ReducedByteSevenStartsTheNextHeader) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x00, 0x00, 0x21};
  std::vector<uint8_t> bytes = {0x55, 0x00, 0x00, 0x01, 0xB3, 0x2D, 0x00,
                                0x00, 0x21, 0xB3, 0x2D, 0x00, 0x00, 0x31};
  bytes.resize(200, 0x55);
  const std::vector<Found> expected = {{8, {0x2D, 0x00, 0x00, 0x21}},
                                       {13, {0x2D, 0x00, 0x00, 0x31}}};
  ASSERT_EQ(MatchByteByByte(pattern, bytes), expected);
  for (const size_t piece : {size_t{200}, size_t{1}, size_t{9}, size_t{10}, size_t{64}}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(MatchInPieces(pattern, bytes, {piece}), expected);
  }
}

TEST(HeaderMatcher, StopsWhenTheSinkSaysSo) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 3; ++i) {
    bytes.insert(bytes.end(), pattern.begin(), pattern.end());
  }
  struct StopAtFirst : MatchSink {
    bool OnMatch(const HeaderMatch&) override {
      ++calls;
      return false;
    }
    int calls = 0;
  } sink;
  HeaderMatcher matcher(pattern);
  EXPECT_FALSE(matcher.Feed(bytes.data(), bytes.size(), 0, sink));
  EXPECT_EQ(sink.calls, 1);
}

// The jumps from one 0xB3 to the next give the matches of the byte-by-byte rule, however the
// bytes are cut into pieces, also where overlapping headers make the rule's reduced byte 7
// matter (degenerate sizes built from 00, 01 and B3 bytes).
TEST(HeaderMatcher, SameMatchesAsTheByteByByteRule) {
  const Pattern patterns[] = {
      {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24},  // 720 x 480, 29.97
      {0x00, 0x00, 0x01, 0xB3, 0x00, 0x00, 0x01, 0xB1},  // 0 x 1, rate 1: reduces to 01
      {0x00, 0x00, 0x01, 0xB3, 0x00, 0x01, 0xB3, 0x10},  // byte 7 reduces to 00
      {0x00, 0x00, 0x01, 0xB3, 0x01, 0xB3, 0x00, 0x01},
      {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x00, 0x00, 0x21},  // byte 7 reduces to the 01 of another
  };
  const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0,
                              0x24, 0x34, 0xB1, 0x10, 0x21, 0x11, 0x31, 0x55};
  std::mt19937 random(20240501);
  for (const Pattern& pattern : patterns) {
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> bytes(1 + random() % 600);
      for (uint8_t& b : bytes) {
        b = alphabet[random() % sizeof alphabet];
      }
      // Plant some whole headers, some with other aspect codes.
      for (int k = 0; k < 6 && bytes.size() > 8; ++k) {
        const size_t at = random() % (bytes.size() - 7);
        std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(at));
        bytes[at + 7] = static_cast<uint8_t>((random() % 16) << 4 | (pattern[7] & 0x0F));
      }
      const auto expected = MatchByteByByte(pattern, bytes);
      for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{
               {bytes.size()}, {1}, {3, 1, 7}, {5, 11, 2}, {8}, {64}}) {
        SCOPED_TRACE(testing::Message() << "round " << round << " first piece " << pieces[0]);
        ASSERT_EQ(MatchInPieces(pattern, bytes, pieces), expected);
      }
    }
  }
}

// Pieces of transport-packet size, most of them without a 0xB3: the window goes on across them
// (planted headers split over pieces included) exactly as byte by byte.
TEST(HeaderMatcher, PiecesWithoutCandidatesKeepTheWindow) {
  const Pattern pattern = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24};
  const uint8_t alphabet[] = {0x00, 0x00, 0x01, 0x2D, 0x01, 0xE0, 0x24, 0x34, 0x55, 0x10};
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(1 + random() % 2000);
    for (uint8_t& b : bytes) {
      b = alphabet[random() % sizeof alphabet];
    }
    for (int k = 0; k < 3 && bytes.size() > 8; ++k) {
      const size_t at = random() % (bytes.size() - 7);
      std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(at));
    }
    const auto expected = MatchByteByByte(pattern, bytes);
    for (const std::vector<size_t>& pieces :
         std::vector<std::vector<size_t>>{{184}, {7}, {8, 3}, {13}, {180, 2, 184}}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " first piece " << pieces[0]);
      ASSERT_EQ(MatchInPieces(pattern, bytes, pieces), expected);
    }
  }
}

// The stream's bytes laid out in one buffer as a transport walk hands them: pieces with gaps of
// other bytes between (0xB3 and 01 among them), gathered in runs that are passed over where they
// can be and fed piece by piece where not. The matches are the byte-by-byte rule's, at the file
// positions of the pieces that hold their byte 7.
std::vector<Found> MatchInRuns(const Pattern& pattern, const std::vector<uint8_t>& bytes,
                               const std::vector<size_t>& piece_sizes, size_t run_pieces,
                               std::mt19937& random, std::vector<uint64_t>& position_of) {
  const uint8_t gap_bytes[] = {0x47, 0x01, 0xB3, 0x00};
  std::vector<uint8_t> buffer;
  std::vector<std::pair<size_t, size_t>> layout;  // each piece's offset in the buffer and size
  position_of.clear();
  for (size_t at = 0, i = 0; at < bytes.size(); ++i) {
    for (size_t k = random() % 5; k > 0; --k) {
      buffer.push_back(gap_bytes[random() % sizeof gap_bytes]);
    }
    const size_t n = std::min(piece_sizes[i % piece_sizes.size()], bytes.size() - at);
    layout.emplace_back(buffer.size(), n);
    for (size_t k = 0; k < n; ++k) {
      position_of.push_back(buffer.size());
      buffer.push_back(bytes[at + k]);
    }
    at += n;
  }
  std::vector<PayloadPiece> pieces;
  for (const auto& [offset, size] : layout) {
    pieces.push_back({{buffer.data() + offset, size}, offset, offset, std::nullopt});
  }
  HeaderMatcher matcher(pattern);
  Collect sink;
  for (size_t first = 0; first < pieces.size(); first += run_pieces) {
    std::span<const PayloadPiece> run(pieces.data() + first,
                                      std::min(run_pieces, pieces.size() - first));
    for (;;) {
      run = run.subspan(matcher.PassOver(run));
      if (run.empty()) {
        break;
      }
      const PayloadPiece& piece = run.front();
      EXPECT_TRUE(matcher.Feed(piece.bytes.data(), piece.bytes.size(), piece.position, sink));
      run = run.subspan(1);
    }
  }
  return sink.found;
}

TEST(HeaderMatcher, RunsPassedOverGiveTheByteByByteMatches) {
  const Pattern patterns[] = {
      {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24},
      {0x00, 0x00, 0x01, 0xB3, 0x00, 0x01, 0xB3, 0x10},  // byte 7 reduces to 00
  };
  const uint8_t alphabet[] = {0x00, 0x00, 0x01, 0x2D, 0x01, 0xE0, 0x24, 0x34,
                              0x55, 0x10, 0xB3, 0x00, 0x47, 0x11, 0x21, 0x77};
  std::mt19937 random(20261218);
  for (const Pattern& pattern : patterns) {
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes(1 + random() % 3000);
      for (uint8_t& b : bytes) {
        b = random() % 4 == 0 ? alphabet[random() % sizeof alphabet] : uint8_t(random() % 256);
      }
      for (int k = 0; k < 4 && bytes.size() > 8; ++k) {
        const size_t at = random() % (bytes.size() - 7);
        std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<long>(at));
      }
      const auto by_byte = MatchByteByByte(pattern, bytes);
      for (const std::vector<size_t>& sizes :
           std::vector<std::vector<size_t>>{{184}, {7}, {8, 3, 184}, {13}, {180, 2, 184}}) {
        for (const size_t run_pieces : {size_t{1}, size_t{5}, size_t{64}}) {
          SCOPED_TRACE(testing::Message() << "round " << round << " first piece " << sizes[0]
                                          << " run " << run_pieces);
          std::vector<uint64_t> position_of;
          const auto found = MatchInRuns(pattern, bytes, sizes, run_pieces, random, position_of);
          std::vector<Found> expected = by_byte;
          for (Found& f : expected) {
            f.position = position_of[f.position];
          }
          ASSERT_EQ(found, expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quadrel

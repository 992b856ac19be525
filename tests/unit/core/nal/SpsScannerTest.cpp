#include "core/nal/SpsScanner.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/avc/NalUnit.h"
#include "tests/support/AvcBuilder.h"

namespace quadrel::nal {
namespace {

using test::Bytes;

struct Found {
  Bytes nal;
  std::vector<uint64_t> positions;
  bool cut = false;
  bool operator==(const Found&) const = default;
};

class Collect : public SpsSink {
public:
  bool OnSps(const SpsUnit& unit) override {
    found.push_back({Bytes(unit.nal.begin(), unit.nal.end()),
                     std::vector<uint64_t>(unit.positions.begin(), unit.positions.end()),
                     unit.cut});
    return found.size() < stop_after;
  }
  std::vector<Found> found;
  size_t stop_after = SIZE_MAX;
};

// The unit at `offset` of the stream, its bytes at the positions `place` gives stream indexes.
template <typename Place>
Found At(const Bytes& stream, size_t offset, size_t size, Place place, bool cut = false) {
  Found found{Bytes(stream.begin() + static_cast<long>(offset),
                    stream.begin() + static_cast<long>(offset + size)),
              {},
              cut};
  for (size_t i = 0; i < size; ++i) {
    found.positions.push_back(place(offset + i));
  }
  return found;
}

// A stream of the units an encoder writes, with two SPS: one after a four-byte start code, one
// after a three-byte one and followed by zero bytes before the next start code.
struct Stream {
  Bytes bytes;
  size_t first_sps = 0, first_size = 0, second_sps = 0, second_size = 0;
};

Stream MakeStream() {
  test::SpsFields fields;
  const Bytes sps = test::SpsNal(fields);
  fields.aspect_ratio_idc = 14;
  fields.seq_parameter_set_id = 1;
  const Bytes other = test::SpsNal(fields);
  Stream s;
  s.bytes = test::AnnexB(
      {test::AccessUnitDelimiter(), sps, {0x68, 0xCE, 0x3C, 0x80}, test::SliceNal(300)});
  s.first_sps = 4 + 2 + 4;
  s.first_size = sps.size();
  s.bytes.insert(s.bytes.end(), {0x00, 0x00, 0x01});
  s.second_sps = s.bytes.size();
  s.second_size = other.size();
  s.bytes.insert(s.bytes.end(), other.begin(), other.end());
  s.bytes.insert(s.bytes.end(), {0x00, 0x00});
  const Bytes rest = test::AnnexB({test::SliceNal(500, 7)});
  s.bytes.insert(s.bytes.end(), rest.begin(), rest.end());
  return s;
}

// Fed whole or in pieces of any size that lie apart in the file (as transport packets do), the
// same units are found, each byte at its own file position.
TEST(SpsScanner, FindsEverySpsInPiecesOfAnySize) {
  const Stream s = MakeStream();
  for (const size_t piece :
       {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{184}, s.bytes.size()}) {
    SCOPED_TRACE(piece);
    // Piece k lies 1000 * k bytes further on than it would in one run.
    const auto place = [piece](size_t index) { return uint64_t{index} + index / piece * 1000; };
    SpsScanner scanner(&avc::StartsSps);
    Collect sink;
    for (size_t at = 0; at < s.bytes.size(); at += piece) {
      const size_t n = std::min(piece, s.bytes.size() - at);
      ASSERT_TRUE(scanner.Feed(s.bytes.data() + at, n, place(at), sink));
    }
    ASSERT_TRUE(scanner.Break(sink, /*end_of_stream=*/true));
    EXPECT_EQ(sink.found, (std::vector<Found>{At(s.bytes, s.first_sps, s.first_size, place),
                                              At(s.bytes, s.second_sps, s.second_size, place)}));
  }
}

// The search looks at many bytes at a time: a start code is found at every offset of a long
// piece, lone zero bytes before it or not, and a pair of zeros that straddles two of its blocks
// counts.
TEST(SpsScanner, FindsAStartCodeAtEveryOffsetOfALongPiece) {
  const Bytes sps = test::SpsNal(test::SpsFields{});
  for (size_t offset = 0; offset <= 200; ++offset) {
    SCOPED_TRACE(offset);
    Bytes bytes;
    for (size_t i = 0; i < offset; ++i) {
      bytes.push_back(i % 3 == 1 ? 0x00 : 0x55);  // zeros, but never two in a row
    }
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01});
    bytes.insert(bytes.end(), sps.begin(), sps.end());
    const Bytes rest = test::AnnexB({test::SliceNal(150)});
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    SpsScanner scanner(&avc::StartsSps);
    Collect sink;
    ASSERT_TRUE(scanner.Feed(bytes.data(), bytes.size(), 0, sink));
    ASSERT_TRUE(scanner.Break(sink, /*end_of_stream=*/true));
    EXPECT_EQ(sink.found,
              (std::vector<Found>{At(bytes, offset + 3, sps.size(), [](size_t i) { return i; })}));
  }
}

// At a break the SPS being gathered ends, cut, and no start code is pieced together across it;
// at the stream's end it ends too (its trailing zeros are not part of it).
TEST(SpsScanner, BreaksAndTheEndOfTheStream) {
  const Stream s = MakeStream();
  const auto same = [](size_t index) { return uint64_t{index}; };
  const Found second = At(s.bytes, s.second_sps, s.second_size, same);
  struct Case {
    const char* what;
    size_t break_at;  // a break before this stream index
    std::vector<Found> found;
  };
  const Case cases[] = {
      {"inside the first SPS",
       s.first_sps + 3,
       {At(s.bytes, s.first_sps, 3, same, /*cut=*/true), second}},
      {"inside its start code", s.first_sps - 2, {second}},
      {"right before its header", s.first_sps, {second}},
      {"right after it",
       s.first_sps + s.first_size,
       {At(s.bytes, s.first_sps, s.first_size, same, /*cut=*/true), second}},
      {"after its end",
       s.first_sps + s.first_size + 4,
       {At(s.bytes, s.first_sps, s.first_size, same), second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpsScanner scanner(&avc::StartsSps);
    Collect sink;
    ASSERT_TRUE(scanner.Feed(s.bytes.data(), c.break_at, 0, sink));
    ASSERT_TRUE(scanner.Break(sink));
    ASSERT_TRUE(
        scanner.Feed(s.bytes.data() + c.break_at, s.bytes.size() - c.break_at, c.break_at, sink));
    ASSERT_TRUE(scanner.Break(sink, /*end_of_stream=*/true));
    EXPECT_EQ(sink.found, c.found);
  }

  // The stream ends inside the second SPS's trailing zeros, then inside the SPS itself.
  for (const size_t end : {s.second_sps + s.second_size + 2, s.second_sps + 6}) {
    SpsScanner scanner(&avc::StartsSps);
    Collect sink;
    ASSERT_TRUE(scanner.Feed(s.bytes.data(), end, 0, sink));
    ASSERT_EQ(sink.found.size(), 1u);
    ASSERT_TRUE(scanner.Break(sink, /*end_of_stream=*/true));
    ASSERT_EQ(sink.found.size(), 2u);
    EXPECT_EQ(sink.found[1],
              At(s.bytes, s.second_sps, std::min(s.second_size, end - s.second_sps), same));
  }
}

// An SPS longer than any encoder writes is handed on cut; a sink that stops ends the Feed.
TEST(SpsScanner, LongUnitsAndStops) {
  Bytes long_unit(kMaxSpsBytes + 100, 0x55);
  long_unit[0] = 0x67;
  const Bytes stream = test::AnnexB({long_unit, test::SpsNal({}), test::SpsNal({})});
  SpsScanner scanner(&avc::StartsSps);
  Collect sink;
  sink.stop_after = 2;
  EXPECT_FALSE(scanner.Feed(stream.data(), stream.size(), 0, sink));
  ASSERT_EQ(sink.found.size(), 2u);
  EXPECT_EQ(sink.found[0].nal.size(), kMaxSpsBytes);
  EXPECT_TRUE(sink.found[0].cut);
  EXPECT_EQ(sink.found[1].nal, test::SpsNal({}));
}

}  // namespace
}  // namespace quadrel::nal

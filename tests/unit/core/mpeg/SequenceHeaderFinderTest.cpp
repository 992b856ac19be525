#include "core/mpeg/SequenceHeaderFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/StreamBuilder.h"

namespace quadrel {
namespace {

using test::Bytes;

// The finder's answer for `bytes` fed in pieces of `piece` bytes.
struct Answer {
  std::optional<int64_t> start;
  std::array<uint8_t, 8> pattern{};
};

Answer FindInPieces(const Bytes& bytes, const SequenceHeaderWindow& window, size_t piece) {
  SequenceHeaderFinder finder(window);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    if (!finder.Feed({bytes.data() + at, n})) {
      break;
    }
  }
  return {finder.start(), finder.pattern()};
}

TEST(SequenceHeaderFinder, WindowsOfTheConversionAndTheAnalysis) {
  const Bytes header = test::SequenceHeader(720, 480, 2, 4);  // 12 bytes
  const auto padded = [&](size_t before, size_t after) {
    return test::Concat({Bytes(before, 0x55), header, Bytes(after, 0x55)});
  };
  // Ten bytes, then the header without its last `cut` bytes.
  const auto cut_off = [&](size_t cut) {
    const Bytes whole = padded(10, 0);
    return Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool analysis;  // else the conversion's window over the whole stream
    std::optional<int64_t> start;
  };
  const Case cases[] = {
      {"at byte 0", padded(0, 0), false, 0},
      {"after other bytes", padded(100, 20), false, 100},
      // The conversion needs the eight pattern bytes, the analysis all twelve.
      {"pattern fits, fields cut off", cut_off(4), false, 10},
      {"pattern cut off", cut_off(5), false, std::nullopt},
      {"fields cut off for the analysis", cut_off(1), true, std::nullopt},
      {"whole for the analysis", padded(10, 0), true, 10},
      // The analysis' window starts as zeros: 01 B3 at the very start is a header at -2 ...
      {"01 B3 at the start, analysis",
       test::Concat({Bytes(header.begin() + 2, header.end()), Bytes(4, 0x55)}), true, -2},
      {"01 B3 at the start, conversion",
       test::Concat({Bytes(header.begin() + 2, header.end()), Bytes(4, 0x55)}), false,
       std::nullopt},
      // ... and 00 01 B3 one at -1, which counts as none; the search goes on to the next.
      {"00 01 B3 at the start, analysis",
       test::Concat({Bytes(header.begin() + 1, header.end()), Bytes(3, 0x55), header}), true, 14},
      {"a cut-off header ends the search",
       test::Concat({Bytes(30, 0x55), Bytes(header.begin(), header.begin() + 6)}), false,
       std::nullopt},
      {"no header", Bytes(200, 0x55), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SequenceHeaderWindow window =
        c.analysis ? AnalysisHeaderWindow(static_cast<uint32_t>(c.bytes.size()))
                   : ConversionHeaderWindow(c.bytes.size());
    EXPECT_EQ(FindFirstSequenceHeader(c.bytes, window), c.start);
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE(piece);
      const Answer answer = FindInPieces(c.bytes, window, piece);
      EXPECT_EQ(answer.start, c.start);
      if (answer.start && *answer.start >= 0) {
        const auto at = static_cast<size_t>(*answer.start);
        EXPECT_TRUE(std::equal(answer.pattern.begin(), answer.pattern.end(),
                               c.bytes.begin() + static_cast<std::ptrdiff_t>(at)));
      }
    }
  }
}

// The conversion's window is the first MiB: a header that starts later is not the pattern.
TEST(SequenceHeaderFinder, ConversionWindowIsTheFirstMiB) {
  const Bytes header = test::SequenceHeader(720, 576, 3, 3);
  const Bytes late = test::Concat({Bytes(1048576 - 7, 0x55), header});
  EXPECT_EQ(FindFirstSequenceHeader(late, ConversionHeaderWindow(late.size())), std::nullopt);
  const Bytes in_time = test::Concat({Bytes(1048576 - 8, 0x55), header});
  EXPECT_EQ(FindFirstSequenceHeader(in_time, ConversionHeaderWindow(in_time.size())),
            int64_t{1048576 - 8});
}

}  // namespace
}  // namespace quadrel

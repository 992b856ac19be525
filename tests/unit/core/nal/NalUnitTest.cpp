#include "core/nal/NalUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace quadrel::nal {
namespace {

using Bytes = std::vector<uint8_t>;

// The 03 after two zeros is dropped, and the zero count starts again after it: in 00 00 03 00 00
// 03 both are emulation prevention, and a 03 after a dropped 03 is data.
TEST(NalUnit, RbspDropsEmulationPreventionAndKeepsEachByteIndex) {
  const Bytes nal = {0x67, 0x10, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03, 0x20, 0x00, 0x03};
  const Rbsp rbsp = ExtractRbsp(nal, 1);
  EXPECT_EQ(rbsp.bytes, (Bytes{0x10, 0x00, 0x00, 0x00, 0x00, 0x03, 0x20, 0x00, 0x03}));
  EXPECT_EQ(rbsp.nal_index, (std::vector<uint32_t>{1, 2, 3, 5, 6, 8, 9, 10, 11}));
  EXPECT_EQ(EmulationPreventionIndexes(nal, 1), (std::vector<uint32_t>{4, 7}));
}

// Replacing bytes in place: allowed exactly when the decoder drops the same bytes before and after
// and no sequence a NAL unit cannot hold is formed around the new bytes.
TEST(NalUnit, InPlaceChangeKeepsTheEmulationPreventionBytes) {
  struct Case {
    const char* what;
    Bytes nal;
    size_t index;
    uint8_t value;
    bool keeps;
  };
  const Case cases[] = {
      {"no zeros near", {0x67, 0x11, 0x0E, 0x22, 0x80}, 2, 0x01, true},
      {"a zero between ones", {0x67, 0x11, 0x0E, 0x22, 0x80}, 2, 0x00, true},
      // 01 | 00 00 80: the new 00 makes 00 00 00, which would need an 03 after the first two.
      {"needs one it lacks", {0x67, 0x11, 0x01, 0x00, 0x00, 0x80}, 2, 0x00, false},
      // 00 00 | 0E: a new 02 after two zeros is part of no NAL unit unescaped.
      {"needs one after zeros", {0x67, 0x11, 0x00, 0x00, 0x0E, 0x80}, 4, 0x02, false},
      // 0E 00 00 03 02: the 03 still follows two zeros, the 02 is untouched.
      {"keeps one beside it", {0x67, 0x0E, 0x00, 0x00, 0x03, 0x02, 0x80}, 1, 0x05, true},
      // 00 00 03 | 02 -> 05: the 03 would stand before a byte that needs none.
      {"one no longer needed", {0x67, 0x11, 0x00, 0x00, 0x03, 0x02, 0x80}, 5, 0x05, false},
      // 00 00 03 | 02 -> 01: still needed.
      {"one still needed", {0x67, 0x11, 0x00, 0x00, 0x03, 0x02, 0x80}, 5, 0x01, true},
      // 00 | 00 03 02 -> 0E: the 03 would be read as data.
      {"one turned to data", {0x67, 0x11, 0x00, 0x00, 0x03, 0x02, 0x80}, 2, 0x0E, false},
      // A last byte of zero would read as the zeros before the next start code.
      {"zero at the end", {0x67, 0x11, 0x22, 0x0E}, 3, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = c.nal;
    changed[c.index] = c.value;
    EXPECT_EQ(KeepsEmulationPrevention(c.nal, changed, c.index, c.index, 1), c.keeps);
  }
}

}  // namespace
}  // namespace quadrel::nal

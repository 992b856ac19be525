/*
 * Collects where each SPS lies in a decoder configuration record, as offset and size, along with
 * the byte count of the length prefix used in samples, by walking the record's arrays once from
 * front to back.
 */
#include "core/hevc/ConfigurationRecord.h"

#include "core/hevc/NalUnit.h"

namespace quadrel::hevc {
namespace {

// configurationVersion through lengthSizeMinusOne, then numOfArrays.
constexpr size_t kFixedPartBytes = 22;
constexpr size_t kLengthSizeByte = 21;   // lengthSizeMinusOne in its low two bits
constexpr size_t kArrayHeaderBytes = 3;  // array_completeness, NAL_unit_type; numNalus
constexpr size_t kUnitLengthBytes = 2;   // nalUnitLength

uint32_t ReadU16(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

}  // namespace

nal::ConfigurationRecord ReadConfigurationRecord(std::span<const uint8_t> record) {
  nal::ConfigurationRecord result;
  if (record.size() <= kFixedPartBytes) {
    return result;
  }
  // The field holds the size less one: a byte of 0xFF gives 3 + 1 = 4.
  const uint32_t length_size = (record[kLengthSizeByte] & 0x03u) + 1;
  if (length_size == 3) {
    return result;
  }
  result.unit_length_size = length_size;
  const uint32_t num_of_arrays = record[kFixedPartBytes];
  size_t at = kFixedPartBytes + 1;
  for (uint32_t array = 0; array < num_of_arrays; ++array) {
    // `at` stays at or below the record's size, so this subtraction cannot wrap.
    if (record.size() - at < kArrayHeaderBytes) {
      return result;
    }
    const uint32_t num_nalus = ReadU16(record, at + 1);
    at += kArrayHeaderBytes;
    for (uint32_t i = 0; i < num_nalus; ++i) {
      if (record.size() - at < kUnitLengthBytes) {
        return result;
      }
      const size_t size = ReadU16(record, at);
      at += kUnitLengthBytes;
      if (record.size() - at < size) {
        return result;
      }
      // The size test comes first, as an empty unit at the record's end leaves no byte at `at` to
      // look at.
      if (size > kNalHeaderBytes && StartsSps(record[at])) {
        result.sps.push_back({at, size});
      }
      at += size;
    }
  }
  return result;
}

}  // namespace quadrel::hevc

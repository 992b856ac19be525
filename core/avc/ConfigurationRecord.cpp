#include "core/avc/ConfigurationRecord.h"

namespace quadrel::avc {
namespace {

// configurationVersion, AVCProfileIndication, profile_compatibility, AVCLevelIndication, then
// six reserved bits and lengthSizeMinusOne, then three reserved bits and
// numOfSequenceParameterSets.
constexpr size_t kFixedPartBytes = 6;
constexpr size_t kLengthSizeByte = 4;  // lengthSizeMinusOne in its low two bits
constexpr size_t kCountByte = 5;       // numOfSequenceParameterSets in its low five bits
constexpr uint8_t kConfigurationVersion = 1;
constexpr size_t kUnitLengthBytes = 2;  // sequenceParameterSetLength

}  // namespace

nal::ConfigurationRecord ReadConfigurationRecord(std::span<const uint8_t> record) {
  nal::ConfigurationRecord result;
  if (record.size() < kFixedPartBytes || record[0] != kConfigurationVersion) {
    return result;
  }
  const uint32_t length_size = (record[kLengthSizeByte] & 0x03u) + 1;
  if (length_size == 3) {
    return result;
  }
  result.unit_length_size = length_size;
  const size_t count = record[kCountByte] & 0x1Fu;
  size_t at = kFixedPartBytes;
  for (size_t k = 0; k < count; ++k) {
    if (record.size() - at < kUnitLengthBytes) {
      break;
    }
    const size_t size = size_t{record[at]} << 8 | record[at + 1];
    at += kUnitLengthBytes;
    if (size == 0 || record.size() - at < size) {
      break;  // a unit cut by the record's end is none
    }
    result.sps.push_back({at, size});
    at += size;
  }
  return result;
}

}  // namespace quadrel::avc

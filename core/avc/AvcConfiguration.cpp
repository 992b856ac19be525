#include "core/avc/AvcConfiguration.h"

namespace quadrel::avc {
namespace {

// configurationVersion, AVCProfileIndication, profile_compatibility, AVCLevelIndication, then
// six reserved bits and lengthSizeMinusOne, then three reserved bits and
// numOfSequenceParameterSets.
constexpr size_t kFixedBytes = 6;
constexpr uint8_t kConfigurationVersion = 1;
constexpr size_t kUnitLengthBytes = 2;  // each parameter set's sequenceParameterSetLength

}  // namespace

std::optional<AvcConfiguration> ReadAvcConfiguration(std::span<const uint8_t> record) {
  if (record.size() < kFixedBytes || record[0] != kConfigurationVersion) {
    return std::nullopt;
  }
  AvcConfiguration configuration;
  configuration.length_size = (record[4] & 0x03u) + 1u;
  if (configuration.length_size == 3) {
    return std::nullopt;  // no such length
  }
  const size_t count = record[5] & 0x1Fu;
  size_t at = kFixedBytes;
  for (size_t k = 0; k < count && at + kUnitLengthBytes <= record.size(); ++k) {
    const size_t size = static_cast<size_t>(record[at]) << 8 | record[at + 1];
    at += kUnitLengthBytes;
    if (size == 0 || size > record.size() - at) {
      break;  // a unit cut by the record's end is none
    }
    configuration.sequence_parameter_sets.push_back({at, size});
    at += size;
  }
  return configuration;
}

}  // namespace quadrel::avc

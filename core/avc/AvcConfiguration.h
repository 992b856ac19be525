// The AVC decoder configuration record, as containers that cut H.264 into NAL units keep it beside
// the samples (an MP4 avc1 sample entry's avcC box, Matroska's CodecPrivate): the size of the
// length written before each unit in the samples, and the parameter sets. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quadrel::avc {

// Where one NAL unit lies in the record.
struct RecordUnit {
  size_t offset = 0;  // of its header byte
  size_t size = 0;
};

struct AvcConfiguration {
  uint32_t length_size = 0;  // bytes of the length before each unit: 1, 2 or 4
  // The sequence parameter sets, in the record's order: those that lie whole within it.
  std::vector<RecordUnit> sequence_parameter_sets;
};

// Reads `record`. Empty when it is none: shorter than its fixed part, another
// configurationVersion than 1, or a length size of 3.
std::optional<AvcConfiguration> ReadAvcConfiguration(std::span<const uint8_t> record);

}  // namespace quadrel::avc

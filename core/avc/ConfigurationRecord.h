// The AVC decoder configuration record as MP4 (the avcC box) and Matroska (CodecPrivate) store it:
// a fixed part (version, profile, level, the size of the length before each NAL unit of the
// samples), then the sequence parameter sets, each after its length. Pure; one thread.
#pragma once

#include <cstdint>
#include <span>

#include "core/nal/ParameterSetStream.h"

namespace quadrel::avc {

// The record's length size and its SPS units. A record too short for its fixed part, of another
// configurationVersion than 1, or whose length size is 3 (which the format does not allow), gives
// a length size of 0 and no units; a unit that runs past the record's end ends the reading there,
// the units before it kept.
nal::ConfigurationRecord ReadConfigurationRecord(std::span<const uint8_t> record);

}  // namespace quadrel::avc

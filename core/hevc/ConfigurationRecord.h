// The HEVC decoder configuration record as MP4 (the hvcC box) and Matroska (CodecPrivate) store
// it: a fixed part (profile, level, chroma format, the size of the length before each NAL unit of
// the samples), then arrays of whole NAL units, the parameter sets among them. Pure; one thread.
#pragma once

#include <cstdint>
#include <span>

#include "core/nal/ParameterSetStream.h"

namespace quadrel::hevc {

// The record's length size and its SPS units (any array, told by their own NAL unit header). A
// record too short for its fixed part, or whose length size is 3 (which the format does not
// allow), gives a length size of 0 and no units; a unit that runs past the record's end ends the
// reading there, the units before it kept.
nal::ConfigurationRecord ReadConfigurationRecord(std::span<const uint8_t> record);

}  // namespace quadrel::hevc

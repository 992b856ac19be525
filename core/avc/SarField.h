// Where an SPS keeps its aspect_ratio_idc in the file, and whether a new value can be written
// there in place. aspect_ratio_idc is eight bits at any bit position of the RBSP: one byte of the
// NAL unit, or the low bits of one RBSP byte and the high bits of the next (an
// emulation-prevention byte may stand between those two in the NAL unit, and they may lie in
// different transport packets). Pure; one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/avc/SequenceParameterSet.h"
#include "core/avc/SpsScanner.h"
#include "core/base/Expected.h"

namespace quadrel::avc {

// One byte that holds bits of aspect_ratio_idc.
struct AspectFieldByte {
  uint64_t position = 0;   // its file position
  uint32_t nal_index = 0;  // its index in the NAL unit
  uint8_t value = 0;       // the byte as found
  uint8_t mask = 0;        // the bits of aspect_ratio_idc in it
};

// An SPS read from the stream.
struct SpsReading {
  SequenceParameterSet sps;
  // The bytes of aspect_ratio_idc, in file order: none when the SPS has no aspect fields (no VUI,
  // or aspect_ratio_info_present_flag 0), else one or two.
  std::array<AspectFieldByte, 2> field{};
  size_t field_bytes = 0;
};

// Reads the SPS of `unit` and finds its aspect field.
Expected<SpsReading, SpsError> ReadSps(const SpsUnit& unit);

// Why an SPS cannot take a new aspect_ratio_idc in place.
enum class AspectRefusal {
  kNone,
  kNoAspectInfo,         // it has no aspect fields
  kExtendedSarChange,    // to or from Extended_SAR (255): sar_width and sar_height would have
                         // to come or go
  kEmulationPrevention,  // the new bytes would need an emulation-prevention byte the old did not
                         // have, or lose one they need
};

// The bytes to write for a new aspect_ratio_idc: only the field's bits change.
struct AspectChange {
  AspectRefusal refusal = AspectRefusal::kNone;
  std::array<AspectFieldByte, 2> bytes{};  // as found
  std::array<uint8_t, 2> new_values{};
  size_t count = 0;  // 0 when refused
};

// The change of `unit` (read as `reading`) to `target`. A target equal to the current
// value is a change like any other (its bytes stay as they are).
AspectChange PlanAspectChange(const SpsUnit& unit, const SpsReading& reading, uint8_t target);

}  // namespace quadrel::avc

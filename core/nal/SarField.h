// Where an SPS keeps its aspect_ratio_idc in the file, and whether a new value can be written
// there in place, whatever the codec (H.264 and HEVC keep the field alike, in the SPS's VUI).
// aspect_ratio_idc is eight bits at any bit position of the RBSP: one byte of the NAL unit, or the
// low bits of one RBSP byte and the high bits of the next (an emulation-prevention byte may stand
// between those two in the NAL unit, and they may lie in different transport packets). The codec
// reads its SPS and says what it holds (SpsFacts); the bytes and their change are found here.
// Pure; one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/nal/NalUnit.h"
#include "core/nal/SarTable.h"
#include "core/nal/SpsScanner.h"

namespace quadrel::nal {

// What a stream needs of an SPS, whatever its codec, in the standards' words.
struct SpsFacts {
  PictureSize coded;    // the coded picture: the SPS of one stream share it
  PictureSize cropped;  // the picture shown
  bool aspect_ratio_info_present_flag = false;
  uint8_t aspect_ratio_idc = 0;
  uint16_t sar_width = 0;  // with kExtendedSar only
  uint16_t sar_height = 0;
  // The RBSP bit position of aspect_ratio_idc's first bit (with aspect_ratio_info_present_flag).
  uint64_t aspect_ratio_idc_bit = 0;
  // From the VUI after the aspect fields; empty when absent or when that part cannot be read.
  std::optional<double> frame_rate;  // pictures per second, from the timing info
  std::optional<uint64_t> bit_rate;  // bits per second: the NAL HRD's (else the VCL HRD's) highest
};

enum class SpsError {
  kTruncated,   // the RBSP ends before the aspect fields
  kInvalid,     // a field out of its range, or a picture size that cannot be
  kOtherLayer,  // the SPS of another layer than the base one: not the stream's own
};

// One byte that holds bits of aspect_ratio_idc.
struct AspectFieldByte {
  uint64_t position = 0;   // its file position
  uint32_t nal_index = 0;  // its index in the NAL unit
  uint8_t value = 0;       // the byte as found
  uint8_t mask = 0;        // the bits of aspect_ratio_idc in it
};

// An SPS read from the stream.
struct SpsReading {
  SpsFacts sps;
  // The bytes of aspect_ratio_idc, in file order: none when the SPS has no aspect fields (no VUI,
  // or aspect_ratio_info_present_flag 0), else one or two.
  std::array<AspectFieldByte, 2> field{};
  size_t field_bytes = 0;
  size_t header_bytes = 0;  // the unit's NAL header, before the RBSP
};

// The reading of `unit`, whose RBSP (after a NAL header of `header_bytes`) is `rbsp` and which the
// codec read as `sps`: the bytes of its aspect field found where `sps` says the field begins.
SpsReading LocateAspectField(const SpsUnit& unit, const Rbsp& rbsp, size_t header_bytes,
                             const SpsFacts& sps);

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

}  // namespace quadrel::nal

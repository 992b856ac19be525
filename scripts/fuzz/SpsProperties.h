// The properties of an SPS reading over arbitrary bytes, whatever the codec of NAL units (H.264,
// HEVC): the scanner that finds SPS units in a byte stream fed in pieces, the codec's SPS reader,
// and the in-place change of aspect_ratio_idc. The input:
//   byte 0:   the piece size the stream is fed in (1-256);
//   byte 1:   the target aspect_ratio_idc;
//   the rest: a byte stream (start codes and NAL units), or a bare RBSP.
// Properties: pieces of any size find the units a whole feed finds; the aspect field lies within
// its unit, at bits the reader read; a change that is not refused touches the field's bits only,
// and the unit then reads with the new value and everything else as before.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/Expected.h"
#include "core/nal/NalUnit.h"
#include "core/nal/SarField.h"
#include "core/nal/SpsScanner.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace quadrel::fuzz {

// What the properties need of a codec.
struct SpsCodec {
  nal::SpsTest is_sps;
  size_t header_bytes;
  Expected<nal::SpsReading, nal::SpsError> (*read)(const nal::SpsUnit& unit);
  // Reads an RBSP alone (the parser without the unit around it).
  void (*parse_rbsp)(std::span<const uint8_t> rbsp);
  // Whether the SPS of two units read the same in everything but aspect_ratio_idc.
  bool (*same_apart_from_aspect)(std::span<const uint8_t> a, std::span<const uint8_t> b);
};

struct FoundUnit {
  std::vector<uint8_t> nal;
  std::vector<uint64_t> positions;
  bool cut = false;
  bool operator==(const FoundUnit&) const = default;
};

class CollectUnits : public nal::SpsSink {
public:
  bool OnSps(const nal::SpsUnit& unit) override {
    units.push_back({{unit.nal.begin(), unit.nal.end()},
                     {unit.positions.begin(), unit.positions.end()},
                     unit.cut});
    return true;
  }
  std::vector<FoundUnit> units;
};

inline std::vector<FoundUnit> ScanUnits(const SpsCodec& codec, const uint8_t* data, size_t size,
                                        size_t piece) {
  nal::SpsScanner scanner(codec.is_sps);
  CollectUnits sink;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    scanner.Feed(data + at, n, 1000 + at, sink);
  }
  scanner.Break(sink, /*end_of_stream=*/true);
  return sink.units;
}

inline void CheckUnit(const SpsCodec& codec, const FoundUnit& unit, uint8_t target) {
  const nal::SpsUnit view{unit.nal, unit.positions, unit.cut};
  const auto reading = codec.read(view);
  if (!reading) {
    return;
  }
  const nal::SpsReading& r = reading.value();
  if (r.field_bytes > 2 || (r.field_bytes == 0) == r.sps.aspect_ratio_info_present_flag) {
    Violation("aspect field of " + std::to_string(r.field_bytes) + " bytes");
  }
  unsigned bits = 0;
  for (size_t k = 0; k < r.field_bytes; ++k) {
    const nal::AspectFieldByte& byte = r.field[k];
    if (byte.nal_index >= unit.nal.size() || byte.nal_index < codec.header_bytes ||
        byte.position != unit.positions[byte.nal_index] || byte.value != unit.nal[byte.nal_index]) {
      Violation("aspect field byte outside its unit");
    }
    bits += static_cast<unsigned>(__builtin_popcount(byte.mask));
  }
  if (r.field_bytes > 0 && bits != 8) {
    Violation("aspect field of " + std::to_string(bits) + " bits");
  }
  const nal::AspectChange change = nal::PlanAspectChange(view, r, target);
  if (change.refusal != nal::AspectRefusal::kNone) {
    return;
  }
  std::vector<uint8_t> changed = unit.nal;
  for (size_t k = 0; k < change.count; ++k) {
    if ((change.new_values[k] ^ change.bytes[k].value) & ~change.bytes[k].mask) {
      Violation("a bit outside the aspect field changed");
    }
    changed[change.bytes[k].nal_index] = change.new_values[k];
  }
  if (nal::EmulationPreventionIndexes(changed, codec.header_bytes) !=
      nal::EmulationPreventionIndexes(unit.nal, codec.header_bytes)) {
    Violation("emulation prevention moved");
  }
  const auto again = codec.read({changed, unit.positions, unit.cut});
  if (!again || again->sps.aspect_ratio_idc != target ||
      again->sps.aspect_ratio_idc_bit != r.sps.aspect_ratio_idc_bit ||
      !codec.same_apart_from_aspect(unit.nal, changed)) {
    Violation("the changed unit does not read back as the same SPS with the new value");
  }
}

inline int CheckSpsInput(const SpsCodec& codec, const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t piece = size_t{data[0]} + 1;
  const uint8_t target = data[1];
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  // The input as one RBSP: the parser alone.
  codec.parse_rbsp({stream, length});

  const std::vector<FoundUnit> whole =
      ScanUnits(codec, stream, length, std::max<size_t>(length, 1));
  if (ScanUnits(codec, stream, length, piece) != whole) {
    Violation("pieces of " + std::to_string(piece) + " bytes find other units");
  }
  for (const FoundUnit& unit : whole) {
    if (unit.nal.empty() || !codec.is_sps(unit.nal[0]) || unit.nal.size() > nal::kMaxSpsBytes ||
        unit.positions.size() != unit.nal.size()) {
      Violation("a unit that is no SPS unit");
    }
    CheckUnit(codec, unit, target);
  }
  return 0;
}

}  // namespace quadrel::fuzz

// The H.264 SPS reading over arbitrary bytes: the scanner that finds SPS units in a byte stream
// fed in pieces, the SPS parser, and the in-place change of aspect_ratio_idc.
//   byte 0:   the piece size the stream is fed in (1-256);
//   byte 1:   the target aspect_ratio_idc;
//   the rest: an H.264 byte stream (start codes and NAL units), or a bare RBSP.
// Properties: pieces of any size find the units a whole feed finds; the aspect field lies within
// its unit, at bits the parser read; a change that is not refused touches the field's bits only,
// and the unit then reads with the new value and everything else as before.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/avc/NalUnit.h"
#include "core/avc/SarField.h"
#include "core/avc/SequenceParameterSet.h"
#include "core/avc/SpsScanner.h"
#include "scripts/fuzz/FuzzSupport.h"

namespace {

using namespace quadrel;
using namespace quadrel::avc;

struct Unit {
  std::vector<uint8_t> nal;
  std::vector<uint64_t> positions;
  bool cut = false;
  bool operator==(const Unit&) const = default;
};

class Collect : public SpsSink {
public:
  bool OnSps(const SpsUnit& unit) override {
    units.push_back({{unit.nal.begin(), unit.nal.end()},
                     {unit.positions.begin(), unit.positions.end()},
                     unit.cut});
    return true;
  }
  std::vector<Unit> units;
};

std::vector<Unit> Scan(const uint8_t* data, size_t size, size_t piece) {
  SpsScanner scanner;
  Collect sink;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    scanner.Feed(data + at, n, 1000 + at, sink);
  }
  scanner.Break(sink, /*end_of_stream=*/true);
  return sink.units;
}

// Everything the parser reads, but the aspect field's value.
bool SameApartFromAspect(SequenceParameterSet a, SequenceParameterSet b) {
  b.aspect_ratio_idc = a.aspect_ratio_idc;
  return a.profile_idc == b.profile_idc && a.seq_parameter_set_id == b.seq_parameter_set_id &&
         CodedSize(a) == CodedSize(b) && CroppedSize(a) == CroppedSize(b) &&
         a.aspect_ratio_idc_bit == b.aspect_ratio_idc_bit &&
         a.frame_rate.has_value() == b.frame_rate.has_value() && a.bit_rate == b.bit_rate;
}

void CheckUnit(const Unit& unit, uint8_t target) {
  const SpsUnit view{unit.nal, unit.positions, unit.cut};
  const auto reading = ReadSps(view);
  if (!reading) {
    return;
  }
  const SpsReading& r = reading.value();
  if (r.field_bytes > 2 || (r.field_bytes == 0) == r.sps.aspect_ratio_info_present_flag) {
    fuzz::Violation("aspect field of " + std::to_string(r.field_bytes) + " bytes");
  }
  unsigned bits = 0;
  for (size_t k = 0; k < r.field_bytes; ++k) {
    const AspectFieldByte& byte = r.field[k];
    if (byte.nal_index >= unit.nal.size() || byte.nal_index == 0 ||
        byte.position != unit.positions[byte.nal_index] || byte.value != unit.nal[byte.nal_index]) {
      fuzz::Violation("aspect field byte outside its unit");
    }
    bits += static_cast<unsigned>(__builtin_popcount(byte.mask));
  }
  if (r.field_bytes > 0 && bits != 8) {
    fuzz::Violation("aspect field of " + std::to_string(bits) + " bits");
  }
  const AspectChange change = PlanAspectChange(view, r, target);
  if (change.refusal != AspectRefusal::kNone) {
    return;
  }
  std::vector<uint8_t> changed = unit.nal;
  for (size_t k = 0; k < change.count; ++k) {
    if ((change.new_values[k] ^ change.bytes[k].value) & ~change.bytes[k].mask) {
      fuzz::Violation("a bit outside the aspect field changed");
    }
    changed[change.bytes[k].nal_index] = change.new_values[k];
  }
  if (EmulationPreventionIndexes(changed) != EmulationPreventionIndexes(unit.nal)) {
    fuzz::Violation("emulation prevention moved");
  }
  const auto again = ReadSps({changed, unit.positions, unit.cut});
  if (!again || again->sps.aspect_ratio_idc != target || !SameApartFromAspect(r.sps, again->sps)) {
    fuzz::Violation("the changed unit does not read back as the same SPS with the new value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t piece = size_t{data[0]} + 1;
  const uint8_t target = data[1];
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  // The input as one RBSP: the parser alone.
  (void)ParseSequenceParameterSet({stream, length});

  const std::vector<Unit> whole = Scan(stream, length, std::max<size_t>(length, 1));
  if (Scan(stream, length, piece) != whole) {
    fuzz::Violation("pieces of " + std::to_string(piece) + " bytes find other units");
  }
  for (const Unit& unit : whole) {
    if (unit.nal.empty() || NalUnitType(unit.nal[0]) != kNalTypeSps ||
        unit.nal.size() > kMaxSpsBytes || unit.positions.size() != unit.nal.size()) {
      fuzz::Violation("a unit that is no SPS unit");
    }
    CheckUnit(unit, target);
  }
  return 0;
}

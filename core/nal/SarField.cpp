#include "core/nal/SarField.h"

#include <vector>

namespace quadrel::nal {
namespace {

constexpr uint32_t kBitsPerByte = 8;

}  // namespace

SpsReading LocateAspectField(const SpsUnit& unit, const Rbsp& rbsp, size_t header_bytes,
                             const SpsFacts& sps) {
  SpsReading reading;
  reading.sps = sps;
  reading.header_bytes = header_bytes;
  if (!sps.aspect_ratio_info_present_flag) {
    return reading;
  }
  // The field's eight bits from its first one: the rest of that byte, and as many bits of the
  // next as the first byte lacks.
  const uint64_t bit = sps.aspect_ratio_idc_bit;
  const auto offset = static_cast<uint32_t>(bit % kBitsPerByte);
  const auto first = static_cast<size_t>(bit / kBitsPerByte);
  const auto first_mask = static_cast<uint8_t>(0xFFu >> offset);
  const auto second_mask = static_cast<uint8_t>(~first_mask);
  const size_t rbsp_indexes[2] = {first, first + 1};
  const uint8_t masks[2] = {first_mask, second_mask};
  for (size_t k = 0; k < (offset == 0 ? 1u : 2u); ++k) {
    const uint32_t nal_index = rbsp.nal_index[rbsp_indexes[k]];
    reading.field[k] = {unit.positions[nal_index], nal_index, unit.nal[nal_index], masks[k]};
  }
  reading.field_bytes = offset == 0 ? 1 : 2;
  return reading;
}

AspectChange PlanAspectChange(const SpsUnit& unit, const SpsReading& reading, uint8_t target) {
  AspectChange change;
  if (reading.field_bytes == 0) {
    change.refusal = AspectRefusal::kNoAspectInfo;
    return change;
  }
  if ((reading.sps.aspect_ratio_idc == kExtendedSar) != (target == kExtendedSar)) {
    change.refusal = AspectRefusal::kExtendedSarChange;
    return change;
  }
  // The target's bits where the field's bits stand: its high bits at the end of the first byte,
  // its low bits at the start of the second.
  const auto offset = static_cast<uint32_t>(reading.sps.aspect_ratio_idc_bit % kBitsPerByte);
  const uint8_t placed[2] = {static_cast<uint8_t>(target >> offset),
                             static_cast<uint8_t>(target << (kBitsPerByte - offset))};
  std::vector<uint8_t> changed(unit.nal.begin(), unit.nal.end());
  for (size_t k = 0; k < reading.field_bytes; ++k) {
    const AspectFieldByte& byte = reading.field[k];
    change.bytes[k] = byte;
    change.new_values[k] =
        static_cast<uint8_t>((byte.value & ~byte.mask) | (placed[k] & byte.mask));
    changed[byte.nal_index] = change.new_values[k];
  }
  const size_t first = reading.field[0].nal_index;
  const size_t last = reading.field[reading.field_bytes - 1].nal_index;
  if (!KeepsEmulationPrevention(unit.nal, changed, first, last, reading.header_bytes)) {
    change.refusal = AspectRefusal::kEmulationPrevention;
    return change;
  }
  change.count = reading.field_bytes;
  return change;
}

}  // namespace quadrel::nal

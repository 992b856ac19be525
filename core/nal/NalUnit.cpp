#include "core/nal/NalUnit.h"

namespace quadrel::nal {
namespace {

// Calls `on_byte(index, dropped)` for each byte of `nal` after its header, as a decoder reads it.
template <typename OnByte>
void WalkPayload(std::span<const uint8_t> nal, size_t header_bytes, OnByte on_byte) {
  int zeros = 0;
  for (size_t i = header_bytes; i < nal.size(); ++i) {
    const uint8_t byte = nal[i];
    if (zeros >= 2 && byte == kEmulationPreventionByte) {
      on_byte(i, true);
      zeros = 0;
      continue;
    }
    on_byte(i, false);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}

}  // namespace

Rbsp ExtractRbsp(std::span<const uint8_t> nal, size_t header_bytes) {
  Rbsp rbsp;
  rbsp.bytes.reserve(nal.size());
  rbsp.nal_index.reserve(nal.size());
  WalkPayload(nal, header_bytes, [&](size_t index, bool dropped) {
    if (!dropped) {
      rbsp.bytes.push_back(nal[index]);
      rbsp.nal_index.push_back(static_cast<uint32_t>(index));
    }
  });
  return rbsp;
}

std::vector<uint32_t> EmulationPreventionIndexes(std::span<const uint8_t> nal,
                                                 size_t header_bytes) {
  std::vector<uint32_t> indexes;
  WalkPayload(nal, header_bytes, [&](size_t index, bool dropped) {
    if (dropped) {
      indexes.push_back(static_cast<uint32_t>(index));
    }
  });
  return indexes;
}

bool KeepsEmulationPrevention(std::span<const uint8_t> nal, std::span<const uint8_t> changed,
                              size_t first, size_t last, size_t header_bytes) {
  if (changed.size() != nal.size() || first > last || last >= nal.size() || first < header_bytes) {
    return false;
  }
  if (EmulationPreventionIndexes(nal, header_bytes) !=
      EmulationPreventionIndexes(changed, header_bytes)) {
    return false;
  }
  // Every three bytes, and every 00 00 03 with the byte after it, that hold a replaced byte.
  const size_t from = first >= header_bytes + 3 ? first - 3 : header_bytes;
  for (size_t i = from; i <= last && i + 2 < changed.size(); ++i) {
    if (changed[i] != 0 || changed[i + 1] != 0) {
      continue;
    }
    const uint8_t third = changed[i + 2];
    if (third < kEmulationPreventionByte) {
      return false;  // a start code, or a sequence no NAL unit holds
    }
    if (third == kEmulationPreventionByte && i + 3 < changed.size() &&
        changed[i + 3] > kEmulationPreventionByte) {
      return false;  // an emulation-prevention byte nothing needs
    }
  }
  // The unit must not end in a zero byte: it would read as the zeros before the next start code.
  return last + 1 != changed.size() || changed[last] != 0;
}

}  // namespace quadrel::nal

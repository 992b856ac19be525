// One change to a file: these bits of the byte at this position, its former value, its new value.
// Every change Quadrel makes is one of these, whether the field is a stream's (a sequence header's
// aspect code, an SPS's aspect_ratio_idc) or a container's (a disc's video attributes), so that
// the backup file, the restore's checks and the batches are written once for all of them.
#pragma once

#include <cstdint>

namespace quadrel {

struct FieldChange {
  uint64_t position = 0;  // file position of the byte
  uint8_t former = 0;     // the byte as found
  uint8_t value = 0;      // the byte to write: `former` with the field's bits replaced
  uint8_t mask = 0;       // the field's bits in this byte; no other bit changes

  bool operator==(const FieldChange&) const = default;
};

// `former` with the bits of `mask` taken from `bits`.
constexpr uint8_t WithField(uint8_t former, uint8_t mask, uint8_t bits) {
  return static_cast<uint8_t>((former & ~mask) | (bits & mask));
}

}  // namespace quadrel

/*
 * Turns a container field into byte changes and into a line of text. Both treat the field as one
 * unsigned number, and its bytes are split off most significant first, as they lie in the file.
 */
#include "core/container/ContainerField.h"

#include <cinttypes>
#include <cstdio>

namespace quadrel {
namespace {

constexpr uint8_t kWholeByte = 0xFF;

uint8_t ByteOf(uint64_t value, uint32_t size, uint32_t index) {
  return static_cast<uint8_t>(value >> (8 * (size - 1 - index)));
}

// In 16.16, 0x00018000 has the whole part 1 and the fraction 0x8000 and prints as 1.5000; without
// a fraction it prints as an integer.
std::string ValueText(const ContainerField& field) {
  char text[48];
  const uint64_t whole = field.value >> field.fraction_bits;
  const uint64_t fraction = field.value - (whole << field.fraction_bits);
  if (fraction == 0) {
    std::snprintf(text, sizeof text, "%" PRIu64, whole);
  } else {
    std::snprintf(
        text, sizeof text, "%.4f",
        static_cast<double>(field.value) / static_cast<double>(1ull << field.fraction_bits));
  }
  return text;
}

}  // namespace

void AppendFieldChanges(const ContainerField& field, std::vector<FieldChange>& changes) {
  for (uint32_t i = 0; i < field.size; ++i) {
    const uint8_t former = ByteOf(field.value, field.size, i);
    const uint8_t value = ByteOf(field.new_value, field.size, i);
    // For a 4-byte field going from 1920 (0x0780) to 1440 (0x05A0), only the bytes at position + 2
    // and + 3 are recorded.
    if (former != value) {
      changes.push_back({field.position + i, former, value, kWholeByte});
    }
  }
}

std::string ContainerFieldListLine(const ContainerField& field) {
  char line[128];
  std::snprintf(line, sizeof line, "%12" PRIu64 " %08" PRIx64 " %s %s", field.position,
                field.position, field.name, ValueText(field).c_str());
  return line;
}

}  // namespace quadrel

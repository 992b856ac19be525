/*
 * Reads a message catalog in place: Read checks the header, both tables and each string once, and
 * later lookups index the image without further bounds checks. Find searches the ids by halving
 * and takes the translation at the same index of the other table. The object holds only a view and
 * offsets, so the image must stay unchanged while the catalog is in use.
 */
#include "core/base/MessageCatalog.h"

namespace quadrel {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;
constexpr size_t kHeaderBytes = 28;  // magic, revision, count, two table offsets, hash table

uint32_t Swap(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xff00u) | ((value << 8) & 0xff0000u) | (value << 24);
}

uint32_t LittleEndianWord(std::span<const uint8_t> image, size_t offset) {
  return static_cast<uint32_t>(image[offset]) | static_cast<uint32_t>(image[offset + 1]) << 8 |
         static_cast<uint32_t>(image[offset + 2]) << 16 |
         static_cast<uint32_t>(image[offset + 3]) << 24;
}

}  // namespace

uint32_t MessageCatalog::Word(size_t offset) const {
  const uint32_t word = LittleEndianWord(image_, offset);
  return swapped_ ? Swap(word) : word;
}

std::string_view MessageCatalog::String(uint32_t table, uint32_t index) const {
  const size_t entry = table + size_t{index} * 8;
  const uint32_t length = Word(entry);
  const uint32_t offset = Word(entry + 4);
  return {reinterpret_cast<const char*>(image_.data()) + offset, length};
}

std::optional<MessageCatalog> MessageCatalog::Read(std::span<const uint8_t> image) {
  if (image.size() < kHeaderBytes) {
    return std::nullopt;
  }
  // The magic is read as little-endian; if it comes out reversed, the file was written big-endian
  // and each later word is swapped.
  const uint32_t magic = LittleEndianWord(image, 0);
  if (magic != kMagic && magic != kMagicSwapped) {
    return std::nullopt;
  }
  const bool swapped = magic == kMagicSwapped;
  const auto word = [&](size_t offset) {
    const uint32_t value = LittleEndianWord(image, offset);
    return swapped ? Swap(value) : value;
  };
  const uint32_t count = word(8);
  const uint32_t originals = word(12);
  const uint32_t translations = word(16);
  for (const uint32_t table : {originals, translations}) {
    // Dividing the room left by 8 keeps count * 8 from overflowing: a table at 28 in an image of
    // 60 bytes has room for 4 entries.
    if (table > image.size() || (image.size() - table) / 8 < count) {
      return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = word(table + size_t{i} * 8);
      const uint32_t offset = word(table + size_t{i} * 8 + 4);
      // The ending zero needs a byte of its own: with 100 bytes and offset 90, a length of 9 fits
      // and 10 does not.
      if (offset >= image.size() || image.size() - offset <= length ||
          image[offset + length] != 0) {
        return std::nullopt;
      }
    }
  }
  return MessageCatalog(image, swapped, count, originals, translations);
}

std::string CatalogKey(std::string_view context, std::string_view id) {
  std::string key(context);
  key += '\x04';
  key += id;
  return key;
}

const char* MessageCatalog::Find(std::string_view id) const {
  // msgfmt sorts the message ids by their bytes.
  uint32_t low = 0;
  uint32_t high = count_;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = String(originals_, middle).compare(id);
    if (order == 0) {
      const std::string_view translation = String(translations_, middle);
      // The pointer works as a C string because Read found a zero byte after each translation.
      return translation.empty() ? nullptr : translation.data();
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace quadrel

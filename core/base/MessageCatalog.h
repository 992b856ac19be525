// A compiled GNU message catalog (a .mo file, as msgfmt writes it) read from memory: the English
// the Windows programs carry built in, looked up as gettext would look it up. A message with a
// context is found under the context, the byte 0x04, and the message (CatalogKey).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quadrel {

// The id of a message of `context` in a catalog: gettext's msgctxt and msgid joined by 0x04.
std::string CatalogKey(std::string_view context, std::string_view id);

class MessageCatalog {
public:
  // The catalog in `image`, which must outlive it; none when the image is not a well-formed
  // catalog (its magic number, either byte order; every table entry and string inside it and
  // ending in a zero byte).
  static std::optional<MessageCatalog> Read(std::span<const uint8_t> image);

  // The translation of `id`; null when the catalog has none, or an empty one. The text points
  // into the image.
  const char* Find(std::string_view id) const;

  size_t size() const { return count_; }

  // The message id and the translation of entry `index` (below size()), in the catalog's order.
  std::string_view Id(uint32_t index) const { return String(originals_, index); }
  std::string_view Translation(uint32_t index) const { return String(translations_, index); }

private:
  MessageCatalog(std::span<const uint8_t> image, bool swapped, uint32_t count, uint32_t originals,
                 uint32_t translations)
      : image_(image),
        swapped_(swapped),
        count_(count),
        originals_(originals),
        translations_(translations) {}

  uint32_t Word(size_t offset) const;
  // String `index` of the table at `table`: its bytes without the ending zero.
  std::string_view String(uint32_t table, uint32_t index) const;

  std::span<const uint8_t> image_;
  bool swapped_;
  uint32_t count_;
  uint32_t originals_;     // offset of the message ids' table (length, offset pairs)
  uint32_t translations_;  // offset of the translations' table
};

}  // namespace quadrel

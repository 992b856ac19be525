/*
 * Looks up a message's English in a catalog built into the program, and falls back to its Japanese
 * when the catalog is empty, cannot be read or lacks the entry.
 */
#include "app/EnglishCatalog.h"

#include <optional>

#include "core/base/MessageCatalog.h"

#ifdef QUADREL_HAS_WINDOW_CATALOG
#include "quadrel/WindowCatalog.h"  // kEnglishWindowCatalog: the bytes of quadrel_en.mo
#endif

namespace quadrel::app {
namespace {

const std::optional<MessageCatalog>& Catalog() {
  // Parsed once, at the first lookup, then kept.
  static const std::optional<MessageCatalog> catalog = MessageCatalog::Read(EnglishWindowCatalog());
  return catalog;
}

}  // namespace

std::span<const uint8_t> EnglishWindowCatalog() {
#ifdef QUADREL_HAS_WINDOW_CATALOG
  return kEnglishWindowCatalog;
#else
  return {};
#endif
}

std::string EnglishFromCatalog(Message message) {
  const char* english =
      Catalog() ? Catalog()->Find(CatalogKey(message.context, message.japanese)) : nullptr;
  return english != nullptr ? english : message.japanese;
}

}  // namespace quadrel::app

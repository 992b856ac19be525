// The window programs' English as a compiled message catalog, made at build time from the one
// translation file both window programs share (gui/translations/quadrel_en.ts: Qt's lconvert
// writes it as a PO file, msgfmt compiles that) and built into the program. The Qt program reads
// the same file through Qt's translator; a program without Qt reads it here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/Message.h"

namespace quadrel::app {

// The catalog's bytes; empty when the program was built without lconvert or msgfmt.
std::span<const uint8_t> EnglishWindowCatalog();

// The English of `message` from that catalog; its Japanese where the catalog has none. A
// Translator (SetTranslator).
std::string EnglishFromCatalog(Message message);

}  // namespace quadrel::app

// The font the forms are designed with.
#pragma once

#include <QFont>

namespace quadrel::gui {

// Tahoma at the given character height in pixels, falling back to fonts that carry Japanese
// where Tahoma is missing or has no glyph for a character.
QFont FormFont(int pixel_size);

// The same fallbacks behind `font`'s own family, for windows that keep the system's font.
QFont WithJapaneseFallbacks(QFont font);

}  // namespace quadrel::gui

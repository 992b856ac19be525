#include "gui/FormFont.h"

#include <QStringList>

namespace quadrel::gui {
namespace {

// Japanese forms of the CJK glyphs first: a font chosen for Chinese draws some kanji differently.
const QStringList& JapaneseFamilies() {
  static const QStringList families = {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic",
                                       "IPAPGothic",       "VL Gothic",    "TakaoPGothic",
                                       "Meiryo",           "MS UI Gothic", "Droid Sans Fallback"};
  return families;
}

}  // namespace

QFont FormFont(int pixel_size) {
  QFont font;
  font.setFamilies(QStringList{"Tahoma"} + JapaneseFamilies());
  font.setPixelSize(pixel_size);
  return font;
}

QFont WithJapaneseFallbacks(QFont font) {
  font.setFamilies(QStringList{font.family()} + JapaneseFamilies());
  return font;
}

}  // namespace quadrel::gui

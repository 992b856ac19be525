#include "core/ProgressText.h"

#include <cstdio>

namespace quadrel {

float MatchPercent(uint64_t position, uint64_t size) {
  if (size == 0) {
    return 0.0f;
  }
  return static_cast<float>(position) / static_cast<float>(size) * 100.0f;
}

std::string FormatStatusText(float percent) {
  char text[64];
  std::snprintf(text, sizeof text, "処理中(%d%%)", static_cast<int>(percent));
  return text;
}

std::string FormatTimeText(float percent, uint32_t elapsed_seconds) {
  if (!(percent > 1.0f)) {
    return {};
  }
  const float remaining_float = (100.0f - percent) / percent * static_cast<float>(elapsed_seconds);
  const auto remaining = static_cast<uint32_t>(remaining_float > 0.0f ? remaining_float : 0.0f);
  const auto minutes = static_cast<int>(elapsed_seconds / 60);
  const auto seconds = static_cast<int>(elapsed_seconds % 60);
  char text[128];
  if (remaining / 60 != 0) {
    std::snprintf(text, sizeof text, "経過/残り時間 %d:%.2d/約%d分", minutes, seconds,
                  static_cast<int>(remaining / 60 + 1));
  } else {
    std::snprintf(text, sizeof text, "経過/残り時間 %d:%.2d/約%d秒", minutes, seconds,
                  static_cast<int>(remaining % 60));
  }
  return text;
}

}  // namespace quadrel

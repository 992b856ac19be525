// The millisecond tick count and sleeping on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/io/Clock.h"

namespace quadrel {

uint32_t TickCount() {
  // Milliseconds since the system started; wraps after about 49.7 days.
  return static_cast<uint32_t>(GetTickCount());
}

void SleepMilliseconds(uint32_t milliseconds) {
  Sleep(milliseconds);
}

}  // namespace quadrel

/*
 * Reads the monotonic clock as a 32-bit millisecond count and sleeps for a given time.
 */
#include <time.h>

#include <cerrno>

#include "core/io/Clock.h"

namespace quadrel {

uint32_t TickCount() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(ms);
}

void SleepMilliseconds(uint32_t milliseconds) {
  struct timespec wait {};
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000u);
  wait.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
  // A signal ends nanosleep early with the time left in `wait`, so the loop sleeps only the
  // remainder.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace quadrel

// Millisecond tick count and sleeping, for time estimates and open retries.
#pragma once

#include <cstdint>

namespace quadrel {

// Milliseconds from an arbitrary start; wraps like the platform's tick count.
uint32_t TickCount();

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace quadrel

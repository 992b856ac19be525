// The watch over mapped views shared by every platform's FileView: a fixed table of address
// ranges that the platform's fault handler (a SIGBUS handler, a vectored exception handler) looks
// up, lock-free, to tell a lost page of a view of ours from any other fault.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quadrel {

// Views watched at the same time; a view beyond them is not mapped (its source reads instead).
inline constexpr int kViewWatchSlots = 64;

// Takes a free slot for the view [begin, begin + length): its index, or -1 when every slot is in
// use. Call before the view is touched.
int WatchView(const uint8_t* begin, size_t length);

// Gives the slot back (before the view is unmapped).
void UnwatchView(int slot);

// The slot whose view holds `address`, or -1. Safe in a signal handler.
int FindWatchedView(uintptr_t address);

// The watched range of a slot. Safe in a signal handler.
uintptr_t WatchedBegin(int slot);
uintptr_t WatchedEnd(int slot);

// Marks the slot's view lost (safe in a signal handler).
void MarkViewLost(int slot);
// The flag MarkViewLost sets, cleared when the slot is taken.
const std::atomic<bool>& ViewLostFlag(int slot);

}  // namespace quadrel

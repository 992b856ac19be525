/*
 * Keeps a fixed table of address ranges that can be searched without locks or allocation.
 * WatchView claims a slot and publishes its range, FindWatchedView turns an address into a slot
 * index, and the remaining calls take such an index. UnwatchView withdraws the range before it
 * frees the slot.
 */
#include "core/io/platform/ViewWatch.h"

#include <atomic>

namespace quadrel {
namespace {

// One watched view. `taken` owns the slot; `end` is set last (0: nothing watched yet), so that a
// handler never sees half a range.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> lost{false};
};

static_assert(std::atomic<uintptr_t>::is_always_lock_free, "a signal handler reads these");
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler writes these");

Slot g_slots[kViewWatchSlots];

}  // namespace

int WatchView(const uint8_t* begin, size_t length) {
  for (int i = 0; i < kViewWatchSlots; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      const auto first = reinterpret_cast<uintptr_t>(begin);
      g_slots[i].lost.store(false, std::memory_order_relaxed);
      g_slots[i].begin.store(first, std::memory_order_relaxed);
      // Release pairs with the acquire load in FindWatchedView: a reader that sees this end also
      // sees the begin stored above. The end is exclusive: 0x1000 with length 0x1000 covers up to
      // 0x1FFF.
      g_slots[i].end.store(first + length, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void UnwatchView(int slot) {
  // Lets a caller pass on the -1 of a full table.
  if (slot < 0 || slot >= kViewWatchSlots) {
    return;
  }
  // With end at 0 no address passes `address < end`, so the slot stops matching before another
  // thread can claim it.
  g_slots[slot].end.store(0, std::memory_order_release);
  g_slots[slot].begin.store(0, std::memory_order_relaxed);
  g_slots[slot].taken.store(false, std::memory_order_release);
}

int FindWatchedView(uintptr_t address) {
  for (int i = 0; i < kViewWatchSlots; ++i) {
    const uintptr_t end = g_slots[i].end.load(std::memory_order_acquire);
    if (address < end && address >= g_slots[i].begin.load(std::memory_order_relaxed)) {
      return i;
    }
  }
  return -1;
}

uintptr_t WatchedBegin(int slot) {
  return g_slots[slot].begin.load(std::memory_order_relaxed);
}

uintptr_t WatchedEnd(int slot) {
  return g_slots[slot].end.load(std::memory_order_acquire);
}

void MarkViewLost(int slot) {
  // No range check here: `slot` must be a valid index, never -1.
  g_slots[slot].lost.store(true, std::memory_order_release);
}

const std::atomic<bool>& ViewLostFlag(int slot) {
  return g_slots[slot].lost;
}

}  // namespace quadrel

// Read-only views of a file's bytes in memory (a file mapping), private to core/io: a view of a
// part of the file, moved along it by ByteSource, so that a walk reads the page cache's pages
// where they lie instead of copying them into a buffer.
//
// A view's pages can be lost while it is mapped: another program cuts the file shorter, or the
// disk fails to read a page. A plain mapping would end the process there (SIGBUS, an in-page
// error). Every view made here is watched instead: at the first page that cannot be read, the rest
// of the view is replaced by zeros, the instruction that touched it goes on, and ViewLost says so
// from then on. The caller must treat what it read after the loss as unread (ByteSource fails).
//
// One thread uses a view at a time; views on other threads are independent.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/io/platform/LargeFile.h"

namespace quadrel {

struct FileView {
  const uint8_t* data = nullptr;  // the first byte of the view; null when none is mapped
  uint64_t offset = 0;            // file position of data[0]
  size_t length = 0;
  int watch = -1;  // the watch slot that guards the view (ViewWatch.h)
  // Set once a page of the view could not be read; from that page on the view reads as zeros.
  const std::atomic<bool>* lost = nullptr;
};

// The unit of view offsets: a view starts at a multiple of it (the page size on POSIX, the
// allocation granularity on Windows).
size_t ViewGranularity();

// Maps `length` bytes of `file` from `offset` (a multiple of ViewGranularity(); the bytes must lie
// within the file as it was opened) for reading, advised as read once from start to end. The view
// held in `view` before is unmapped first. 0 when mapped; 1 when not (the platform refused: a
// file system without mappings, no address space, no free watch slot), and `view` then holds
// none. Asks the fault seam (FileOp::kMap) first.
int MapView(LargeFile& file, uint64_t offset, size_t length, FileView& view);

// Unmaps the view (nothing when none is mapped).
void UnmapView(FileView& view);

// True once a page of the view could not be read (see FileView::lost).
inline bool ViewLost(const FileView& view) {
  return view.lost != nullptr && view.lost->load(std::memory_order_acquire);
}

}  // namespace quadrel

// Forward reading of an open file: answers "the bytes at position p" from one stretch of the file
// held at a time, and moves that stretch whenever a position outside it is asked for. The walk of
// a file moves forward, so every byte is reached once.
//
// The stretch is either a mapped window (the file's own pages, read where they lie in the page
// cache, without a copy: a window of a few MiB moved along the file and unmapped behind) or a
// block buffer refilled with one positioned read. Results never depend on which, nor on the sizes:
// views end at the stretch's end and at block boundaries, and callers take them as they come.
//
// Windows are used where the settings ask for them and the file can be mapped; otherwise, and for
// good after a mapping is refused, the source reads. A page of a window that is lost while the
// walk goes on (the file cut shorter by another program, a disk that cannot read it) does not end
// the process: from that page on the window reads as zeros, and the source fails from then on
// just as it does when a read fails (failed() is true; callers must not act on bytes they were
// handed after that).
//
// The memory it holds: the block buffer (two with read-ahead) and the window's pages while they
// are mapped. Called from one thread. With read-ahead a helper thread reads the next block while
// the caller works on this one (positioned reads: the caller may write to the file meanwhile); the
// answers are the same as without, and a failed read ahead fails the source only when its bytes
// are asked for, just as the same read made then would.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "core/io/File.h"

namespace quadrel {

struct FileView;

struct ReadSettings {
  // The most one view holds, and the size of each read (at least 1).
  size_t block_size = 1048576;
  // Reads only: the next block is read on a helper thread.
  bool read_ahead = false;
  // Mapped windows of this many bytes (rounded up to the platform's unit), read in place; 0: the
  // source only reads.
  size_t window_size = 0;
};

class ByteSource {
public:
  // `file` must stay open while the source is used.
  ByteSource(File& file, uint64_t file_size, const ReadSettings& settings);
  // Reads only, in blocks of `block_size`; `read_ahead`: the next block on a helper thread.
  ByteSource(File& file, uint64_t file_size, size_t block_size, bool read_ahead = false)
      : ByteSource(file, file_size, ReadSettings{block_size, read_ahead, 0}) {}
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Obtains the block buffer (kept for a mapping that is refused) and, for a source that reads
  // with read-ahead, starts the helper thread. False when the memory is not there.
  bool Allocate();

  uint64_t size() const { return size_; }
  // True once a read returned nothing before the end of the file (an I/O error, or the file was
  // cut shorter meanwhile), or a page of a mapped window was lost. Every later request that would
  // move the stretch then comes back empty; bytes of the stretch held may still be handed out
  // (zeros where lost), and callers must not act on them.
  bool failed() const {
    return failed_ || (lost_ != nullptr && lost_->load(std::memory_order_acquire));
  }
  // True while the bytes come from a mapped window (false after a refused mapping).
  bool mapped() const { return view_ != nullptr; }

  // Up to `max` bytes from `position` on, as many as lie in the stretch held after at most one
  // move: fewer near its end or the file's. Empty at or beyond the end of the file, or after a
  // failure. The view stays valid until the next call that moves the stretch.
  std::span<const uint8_t> View(uint64_t position, uint64_t max = UINT64_MAX) {
    if (position >= start_ && position < end_) {
      const uint64_t available = end_ - position;
      return {data_ + (position - start_), static_cast<size_t>(available < max ? available : max)};
    }
    return ViewAfterMove(position, max);
  }

  // The byte at `position`, or -1 beyond the end of the file or after a failure.
  int ByteAt(uint64_t position) {
    if (position >= start_ && position < end_) {
      return data_[position - start_];
    }
    const auto view = ViewAfterMove(position, 1);
    return view.empty() ? -1 : view[0];
  }

  // The `count` bytes from `position` on when the stretch held now has them all, else null; never
  // moves the stretch. For a caller's fast path (the usual case) beside a View that may move.
  const uint8_t* Held(uint64_t position, size_t count) const {
    return position >= start_ && position < end_ && count <= end_ - position
               ? data_ + (position - start_)
               : nullptr;
  }

  // The bytes from `position` to the end of the stretch held now (empty when it does not hold
  // `position`); never moves the stretch.
  std::span<const uint8_t> HeldFrom(uint64_t position) const {
    return position >= start_ && position < end_
               ? std::span<const uint8_t>(data_ + (position - start_),
                                          static_cast<size_t>(end_ - position))
               : std::span<const uint8_t>();
  }

  // Asks the processor to fetch the bytes at `position` into its caches ahead of their use, when
  // the stretch held now has them (a walk a few KiB ahead of itself: the memory's latency then
  // falls on the prefetch, not on the walk). Never moves the stretch.
  void Prefetch(uint64_t position) const {
    if (position >= start_ && position < end_) {
      __builtin_prefetch(data_ + (position - start_));
    }
  }

  // Copies up to `count` bytes from `position` on into `out`, moving on as often as needed.
  // Returns the count copied: fewer at the end of the file or after a failure.
  size_t Copy(uint64_t position, uint8_t* out, size_t count) {
    if (position >= start_ && position < end_ && count <= end_ - position) {
      std::memcpy(out, data_ + (position - start_), count);
      return count;
    }
    return CopyAcrossMoves(position, out, count);
  }

  // Like Copy, but leaves the stretch where it is: bytes outside it are read straight from the
  // file. For a look back at bytes the walk has passed. A read that fails marks the source failed.
  size_t CopyAside(uint64_t position, uint8_t* out, size_t count);

private:
  class ReadAhead;

  std::span<const uint8_t> ViewAfterMove(uint64_t position, uint64_t max);
  // Holds the block of `position` within a mapped window, moving the window when it lies outside.
  // False when the window cannot be mapped (the source reads from then on) or was lost.
  bool MoveWindow(uint64_t position);
  // Holds the block from `position` on in the buffer, read from the file.
  bool ReadBlock(uint64_t position);
  // Gives up the windows: the source reads from now on.
  void StopMapping();
  void StartReadAhead();
  size_t CopyAcrossMoves(uint64_t position, uint8_t* out, size_t count);

  File& file_;
  uint64_t size_;
  size_t block_size_;
  bool read_ahead_;
  size_t window_size_;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* data_ = nullptr;  // the byte at start_
  uint64_t start_ = 0;             // file position of data_[0]
  uint64_t end_ = 0;               // one past the last position held
  bool failed_ = false;
  std::unique_ptr<FileView> view_;           // the mapped window, while windows are used
  const std::atomic<bool>* lost_ = nullptr;  // its pages lost (FileView::lost)
  std::unique_ptr<ReadAhead> ahead_;
};

}  // namespace quadrel

#include "core/io/ByteSource.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/io/platform/FileView.h"
#include "core/io/platform/LargeFile.h"

namespace quadrel {
namespace {

// A file moves at most 4 GiB - 1 bytes per call.
constexpr size_t kMaxRead = 0xFFFFFFFFu;

}  // namespace

// The helper of read-ahead: one thread that reads one block at a time into its own buffer, when
// asked, while the caller goes on. The caller takes the buffer over when it needs those bytes.
class ByteSource::ReadAhead {
public:
  ReadAhead(File& file, std::unique_ptr<uint8_t[]> buffer)
      : file_(file), buffer_(std::move(buffer)) {
    thread_ = std::thread([this] { Work(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading `count` bytes at `position`.
  void Start(uint64_t position, uint32_t count) {
    {
      std::lock_guard lock(mutex_);
      position_ = position;
      count_ = count;
      pending_ = true;
    }
    wake_.notify_all();
  }

  // When the block being read (or read) holds `position`: waits for it and swaps its buffer with
  // `buffer`, giving the block's start and the bytes read (0: the read failed). Otherwise
  // nothing (after the read in flight has ended: the buffer is then free again).
  std::optional<std::pair<uint64_t, uint32_t>> Take(uint64_t position,
                                                    std::unique_ptr<uint8_t[]>& buffer) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_; });
    if (!read_ || position < position_ || position >= position_ + count_) {
      read_ = false;
      return std::nullopt;
    }
    read_ = false;
    buffer_.swap(buffer);
    return std::make_pair(position_, got_);
  }

private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) {
        return;
      }
      const uint64_t position = position_;
      const uint32_t count = count_;
      lock.unlock();
      const uint32_t got = file_.ReadAt(position, buffer_.get(), count);
      lock.lock();
      got_ = got;
      read_ = true;
      pending_ = false;
      done_.notify_all();
    }
  }

  File& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  bool quit_ = false;
  bool pending_ = false;  // a read asked for and not ended
  bool read_ = false;     // a read ended whose block was not taken yet
  uint64_t position_ = 0;
  uint32_t count_ = 0;
  uint32_t got_ = 0;
  std::thread thread_;
};

ByteSource::ByteSource(File& file, uint64_t file_size, const ReadSettings& settings)
    : file_(file),
      size_(file_size),
      block_size_(std::clamp<size_t>(settings.block_size, 1, kMaxRead)),
      read_ahead_(settings.read_ahead),
      window_size_(settings.window_size) {
  if (window_size_ > 0) {
    // Whole units of the platform's view offsets: every window then starts on one.
    const size_t unit = ViewGranularity();
    window_size_ = std::max(unit, (window_size_ + unit - 1) / unit * unit);
  }
}

ByteSource::~ByteSource() {
  if (view_) {
    UnmapView(*view_);
  }
}

bool ByteSource::Allocate() {
  ahead_.reset();
  StopMapping();
  failed_ = false;
  // Kept for a mapping that is refused; its pages cost nothing while it is not used.
  buffer_.reset(new (std::nothrow) uint8_t[block_size_]);
  data_ = buffer_.get();
  start_ = end_ = 0;
  if (buffer_ == nullptr) {
    return false;
  }
  if (window_size_ > 0 && file_.file_ != nullptr && size_ > 0) {
    view_ = std::make_unique<FileView>();
  } else {
    StartReadAhead();
  }
  return true;
}

void ByteSource::StartReadAhead() {
  if (!read_ahead_ || ahead_) {
    return;
  }
  // Without the memory or a thread for it the source reads as it would without read-ahead.
  std::unique_ptr<uint8_t[]> second(new (std::nothrow) uint8_t[block_size_]);
  if (second) {
    try {
      ahead_ = std::make_unique<ReadAhead>(file_, std::move(second));
    } catch (const std::exception&) {
      ahead_.reset();
    }
  }
}

void ByteSource::StopMapping() {
  if (view_) {
    UnmapView(*view_);
    view_.reset();
  }
  lost_ = nullptr;
  data_ = buffer_.get();
  start_ = end_ = 0;
}

std::span<const uint8_t> ByteSource::ViewAfterMove(uint64_t position, uint64_t max) {
  if (failed() || position >= size_ || !buffer_ || max == 0) {
    return {};
  }
  if (!(view_ && MoveWindow(position)) && !ReadBlock(position)) {
    return {};
  }
  return {data_ + (position - start_),
          static_cast<size_t>(std::min<uint64_t>(end_ - position, max))};
}

bool ByteSource::MoveWindow(uint64_t position) {
  FileView& view = *view_;
  if (view.data == nullptr || position < view.offset || position - view.offset >= view.length) {
    const uint64_t offset = position / window_size_ * window_size_;
    const auto length = static_cast<size_t>(std::min<uint64_t>(window_size_, size_ - offset));
    if (MapView(*file_.file_, offset, length, view) != 0) {
      StopMapping();  // a file that cannot be mapped is read instead
      StartReadAhead();
      return false;
    }
    lost_ = view.lost;
  }
  // The block of `position`, as far as it lies in the window.
  const uint64_t block = position / block_size_ * block_size_;
  start_ = std::max(block, view.offset);
  end_ = std::min(block + block_size_, view.offset + view.length);
  data_ = view.data + (start_ - view.offset);
  return true;
}

bool ByteSource::ReadBlock(uint64_t position) {
  start_ = end_ = position;
  uint32_t n = 0;
  const auto taken = ahead_ ? ahead_->Take(position, buffer_) : std::nullopt;
  data_ = buffer_.get();  // the block read ahead comes in its own buffer
  if (taken) {
    start_ = taken->first;  // the block read ahead holds the position
    n = taken->second;
  } else {
    const uint64_t wanted = std::min<uint64_t>(block_size_, size_ - position);
    n = file_.ReadAt(position, buffer_.get(), static_cast<uint32_t>(wanted));
  }
  if (n == 0 || position >= start_ + n) {
    failed_ = true;
    start_ = end_ = 0;
    return false;
  }
  end_ = start_ + n;
  if (ahead_ && end_ < size_) {
    ahead_->Start(end_, static_cast<uint32_t>(std::min<uint64_t>(block_size_, size_ - end_)));
  }
  return true;
}

size_t ByteSource::CopyAcrossMoves(uint64_t position, uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const auto view = View(position + done, count - done);
    if (view.empty()) {
      break;
    }
    std::memcpy(out + done, view.data(), view.size());
    done += view.size();
  }
  return done;
}

size_t ByteSource::CopyAside(uint64_t position, uint8_t* out, size_t count) {
  if (failed() || position >= size_) {
    return 0;
  }
  count = static_cast<size_t>(std::min<uint64_t>(count, size_ - position));
  if (position >= start_ && position + count <= end_) {
    std::memcpy(out, data_ + (position - start_), count);
    return count;
  }
  if (view_ && view_->data != nullptr && position >= view_->offset &&
      position + count <= view_->offset + view_->length) {
    std::memcpy(out, view_->data + (position - view_->offset), count);
    return count;
  }
  const uint32_t n = file_.ReadAt(position, out, static_cast<uint32_t>(count));
  if (n == 0) {
    failed_ = true;
  }
  return n;
}

}  // namespace quadrel

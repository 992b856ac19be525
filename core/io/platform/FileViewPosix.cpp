// FileView on POSIX: mmap(2) with madvise(2)'s sequential advice, and a SIGBUS handler that puts
// zero pages over the rest of a watched view whose page is lost (the file cut shorter, a read
// error) instead of letting the signal end the process.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "core/io/platform/FileFaults.h"
#include "core/io/platform/FileView.h"
#include "core/io/platform/ViewWatch.h"

namespace quadrel {
namespace {

struct sigaction g_previous_action {};

size_t PageSize() {
  static const size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : size_t{4096};
  }();
  return size;
}

// Hands a fault that is not ours on to whoever handled SIGBUS before: its handler, or the default
// action (the fault recurs when the handler returns and then ends the process as it would have).
void PassOn(int signal_number, siginfo_t* info, void* context) {
  if ((g_previous_action.sa_flags & SA_SIGINFO) != 0 && g_previous_action.sa_sigaction != nullptr) {
    g_previous_action.sa_sigaction(signal_number, info, context);
    return;
  }
  if (g_previous_action.sa_handler != SIG_DFL && g_previous_action.sa_handler != SIG_IGN) {
    g_previous_action.sa_handler(signal_number);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

// Only async-signal-safe calls: the watch table's atomics and mmap(2).
void OnBusError(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  const int slot = FindWatchedView(address);
  if (slot >= 0) {
    const uintptr_t page = address & ~(uintptr_t{PageSize()} - 1);
    const uintptr_t end = WatchedEnd(slot);
    // Zero pages from the lost one to the view's end: the bytes beyond it are gone as well (a cut
    // file) or not to be trusted (a failing disk).
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      MarkViewLost(slot);
      return;  // the access is made again and reads a zero
    }
  }
  PassOn(signal_number, info, context);
}

void InstallBusErrorHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous_action);
  });
}

}  // namespace

size_t ViewGranularity() {
  return PageSize();
}

int MapView(LargeFile& file, uint64_t offset, size_t length, FileView& view) {
  UnmapView(view);
  if (length == 0 || offset % PageSize() != 0 || Faulted(FileOp::kMap, file.handle)) {
    return 1;
  }
  InstallBusErrorHandler();
  void* data =
      ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file.handle, static_cast<off_t>(offset));
  if (data == MAP_FAILED) {
    return 1;
  }
  const int watch = WatchView(static_cast<const uint8_t*>(data), length);
  if (watch < 0) {
    ::munmap(data, length);
    return 1;
  }
  // Read once, front to back: the kernel reads ahead of the walk and need not keep what it passed.
  ::madvise(data, length, MADV_SEQUENTIAL);
  view.data = static_cast<const uint8_t*>(data);
  view.offset = offset;
  view.length = length;
  view.watch = watch;
  view.lost = &ViewLostFlag(watch);
  return 0;
}

void UnmapView(FileView& view) {
  if (view.data == nullptr) {
    return;
  }
  UnwatchView(view.watch);
  ::munmap(const_cast<uint8_t*>(view.data), view.length);
  view = FileView{};
}

}  // namespace quadrel

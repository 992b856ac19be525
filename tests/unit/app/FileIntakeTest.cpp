// The window program's words for why a dropped file did not open.
#include "app/FileIntake.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quadrel::app {
namespace {

#ifdef _WIN32
// The code is handed to SystemErrorText as well as stored in the error, so both sides of the
// comparison speak about the same failure.
constexpr int kDiskFull = 112;  // ERROR_DISK_FULL
#endif

// The kinds with a text of their own are answered from the kind, while kFailed takes its words
// from the system by its code. Code 0 names no system error, so that row expects a fixed text with
// the 0 in it.
TEST(FileIntake, OpenFailureReasons) {
  struct Case {
    FileError error;
    std::string reason;
  };
  const Case cases[] = {
      {{FileErrorKind::kBusy, EBUSY}, "他のプログラムが使用中です"},
      {{FileErrorKind::kInterrupted, EINTR}, "割り込みで中断されました"},
      {{FileErrorKind::kTooManyOpenFiles, EMFILE}, "開いているファイルが多すぎます"},
      {{FileErrorKind::kNotRegularFile, 0}, "通常のファイルではありません"},
      {{FileErrorKind::kReadOnlyMedium, EROFS}, "読み取り専用のメディアです"},
      {{FileErrorKind::kNoPermission, EACCES}, "アクセス権がありません"},
      {{FileErrorKind::kNotFound, ENOENT}, "ファイルが見つかりません"},
      {{FileErrorKind::kSymlinkLoop, ELOOP}, "シンボリックリンクの階層が多すぎます"},
  // Any other failure in the system's own words.
#ifdef _WIN32
      {{FileErrorKind::kFailed, kDiskFull}, SystemErrorText(kDiskFull)},
#else
      {{FileErrorKind::kFailed, ENOSPC}, std::strerror(ENOSPC)},
#endif
      {{FileErrorKind::kFailed, 0}, "原因不明のエラーです(0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The kFailed row asks the system for its expected text at run time. Without this check two
    // empty strings would compare equal and pass.
    EXPECT_FALSE(c.reason.empty());
    EXPECT_EQ(OpenFailureReason(c.error), c.reason);
  }
}

}  // namespace
}  // namespace quadrel::app

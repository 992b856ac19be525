/*
 * Sorts open failures into those worth retrying and those that last. The switch has no default, so
 * compilers can warn when a new kind is left unsorted.
 */
#include "core/io/FileError.h"

namespace quadrel {

bool CanClear(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kBusy:
    case FileErrorKind::kInterrupted:
    case FileErrorKind::kTooManyOpenFiles:
      return true;
    case FileErrorKind::kFailed:
    case FileErrorKind::kNotRegularFile:
    case FileErrorKind::kReadOnlyMedium:
    case FileErrorKind::kNoPermission:
    case FileErrorKind::kNotFound:
    case FileErrorKind::kSymlinkLoop:
      break;
  }
  return false;
}

}  // namespace quadrel

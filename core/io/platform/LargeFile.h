// 64-bit file access through one operating-system handle: the platform's half of the file layer,
// private to core/io (and to the tests). Everything else holds a File (core/io/File.h).
//
// LargeFile is a plain record: it has no destructor and closes nothing by itself; whoever opens
// it closes it. No operation raises or ends the process; each reports failure in its result.
// Statuses follow one convention: 0 is success (or yes), 1 is failure (or no).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/io/AccessMode.h"
#include "core/io/FileError.h"
#include "core/io/FileTime.h"
#include "core/io/platform/NativeHandle.h"

namespace quadrel {

enum class SeekOrigin { kBegin, kCurrent, kEnd };

struct LargeFile {
  NativeHandle handle = kInvalidHandle;
  // The absolute position last reported by Seek plus the bytes of every Read since. A Write does
  // not move it (the OS pointer does advance); the two agree again after the next Seek.
  int64_t position = 0;
  // Taken once when Open succeeds.
  uint64_t size = 0;
};

// Opens an existing regular file; never creates one. Other openers may read and write the same
// file meanwhile. 0 when open, 1 when not (missing, a directory, not a regular file, no access);
// then `error`, when given, tells why.
int Open(LargeFile& file, const char* path, AccessMode mode, FileError* error = nullptr);

// Moves the OS pointer and returns the new absolute position, also stored in `position`. On a
// platform failure the OS pointer stays and its current position is returned.
int64_t Seek(LargeFile& file, int64_t offset, SeekOrigin origin);

// Bytes read; 0 on failure and at end of file (then `position` is unchanged).
uint32_t Read(LargeFile& file, void* buffer, uint32_t count);

// The file's size now (another program may have changed it since the open), without using or
// moving the OS pointer. 0 on success, 1 on failure.
int SizeNow(const LargeFile& file, uint64_t& size);

// Bytes written; 0 on failure.
uint32_t Write(LargeFile& file, const void* buffer, uint32_t count);

// Reads up to `count` bytes at `position` without using or moving the OS pointer (nor
// `position` of the record). Bytes read; fewer at the end of the file, 0 on failure or beyond it.
// Safe beside other positioned calls on the same handle from another thread.
uint32_t ReadAt(LargeFile& file, uint64_t position, void* buffer, uint32_t count);

// Writes `count` bytes at `position` without using the OS pointer. Bytes written; 0 on failure.
uint32_t WriteAt(LargeFile& file, uint64_t position, const void* buffer, uint32_t count);

// Starts writing back the bytes written so far without waiting for them (a later Sync then has
// less to do). Where the platform has no such call it does nothing. Never reports failure: Sync
// does that.
void StartWriteBack(LargeFile& file);

// Nonzero when the handle was closed, 0 when the platform refused. `handle` keeps its value.
int Close(LargeFile& file);

// 0 when at least one directory entry matches `path` (a file, a directory, or a wildcard pattern
// that matches something), 1 when none does.
int PathExists(const char* path);

// 0 when an entry of exactly this name exists, 1 when none does. Unlike PathExists, wildcard
// characters in the name are taken as they stand ("clip[1].ini" never matches "clip1.ini").
int NameExists(const char* path);

// The volume and the number on it of the file or folder `path` names, through links. 0 on
// success, 1 when there is no such entry or it cannot be asked.
int IdentityOf(const char* path, uint64_t& volume, uint64_t& index);

// The last-write time, 0 on success, 1 on failure. Only the last-write time; creation and access
// times are untouched.
int GetLastWriteTime(const LargeFile& file, FileTime& time);
int SetLastWriteTime(const LargeFile& file, const FileTime& time);

// --- Side-file support -------------------------------------------------------------------------

// Creates (or truncates) a file for writing. 0 on success, 1 on failure.
int Create(LargeFile& file, const char* path);

// Hands everything written so far to the storage device. 0 on success, 1 on failure.
int Sync(LargeFile& file);

// Removes a file. 0 on success, 1 on failure.
int RemoveFile(const char* path);

// Renames `from` to `to`, replacing a file of that name. 0 on success, 1 on failure.
int RenameFile(const char* from, const char* to);

// Puts the folder holding `path` (its entries: creations, renames, removals) on the storage
// device. 0 on success (also where the platform does this with the rename itself), 1 on failure.
int SyncFolderOf(const char* path);

// Cuts a file opened by Create back to `size` bytes (not more than it holds) and moves the OS
// pointer there, so that a write that reached the file only in part can be taken back. 0 on
// success, 1 on failure.
int Truncate(LargeFile& file, uint64_t size);

// --- Test seam ---------------------------------------------------------------------------------

enum class FileOp {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kSync,
  kClose,
  kRemove,
  kTruncate,
  kRename,
  kMap  // a view of the file mapped into memory (FileView.h)
};

// When set, asked before every platform file operation; returning true makes that operation fail
// as the platform would. For fault-injection tests only; not thread-safe to change mid-run.
using FileFaultHook = bool (*)(FileOp op);
void SetFileFaultHook(FileFaultHook hook);

// The platform error code (errno, GetLastError) a faulted open reports; 0, the default, stands
// for the platform's plain I/O error (EIO, ERROR_GEN_FAILURE), which no retry clears.
void SetFileFaultCode(int system_code);

// The same, told the path of the file each operation concerns: the path it was opened or created
// by (for a rename the source, for a folder sync the folder; empty when unknown). Set at most one
// of the two hooks. The seam then keeps a note of every open handle's path (behind a lock).
using FileFaultPathHook = bool (*)(FileOp op, const std::string& path);
void SetFileFaultPathHook(FileFaultPathHook hook);

// What a recording hook hears after each operation that changed what is on the disk (a create,
// a write, a sync, a truncate, a rename, a removal, a folder's sync), and after each open and
// close, so that it can tell the files apart. Told only of what went through: a failed operation
// is not told; a write that reached the file in part is told with the bytes that did.
struct FileEvent {
  FileOp op = FileOp::kWrite;
  // kOpen, kCreate, kClose, kWrite, kSync and kTruncate on an open file: the handle's value. Only
  // unique while the file is open; the platform may give it to the next file opened.
  uint64_t handle = 0;
  // kOpen and kCreate: the path; kRemove and kRename: the name removed or renamed; a folder's
  // kSync: the folder (then `handle` is 0 and `folder_sync` is set).
  std::string_view path;
  std::string_view to;  // kRename: the new name
  bool folder_sync = false;
  // kWrite: where the bytes went and the bytes; kTruncate: the new size in `position`.
  uint64_t position = 0;
  const unsigned char* bytes = nullptr;
  uint32_t count = 0;
};

// When set, told of every such operation on the thread that made it, in the order they ended on
// that thread. For crash-state tests only; set it before the files it should hear of are opened,
// never mid-run. Without a hook the file layer only tests a pointer.
using FileRecordHook = void (*)(const FileEvent& event);
void SetFileRecordHook(FileRecordHook hook);

}  // namespace quadrel

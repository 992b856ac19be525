// LargeFile on Windows: KERNEL32's CreateFileW, SetFilePointer, GetFileSizeEx, ReadFile, WriteFile,
// CloseHandle, FindFirstFileW, FormatMessageW. Paths come as UTF-8 and go to the W functions
// (WidePath.h), so any name works, however long and whatever its script.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>

#include "core/io/platform/FileFaults.h"
#include "core/io/platform/LargeFile.h"
#include "core/io/platform/WidePath.h"

namespace quadrel {
namespace {

// A 64-bit value handed over in two 32-bit halves: the low half counts as unsigned, so a low half
// with every bit set is 4,294,967,295 and not minus one.
int64_t Assemble(LONG high, DWORD low) {
  return static_cast<int64_t>(high) * 4294967296LL + static_cast<int64_t>(low);
}

// Where the OS pointer stands now.
int64_t CurrentPosition(HANDLE handle) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    return -1;
  }
  return Assemble(high, low);
}

// Sets `error` from a platform code; returns Open's "not open".
int Failed(FileError* error, DWORD system_code) {
  if (error != nullptr) {
    const auto code = static_cast<int>(system_code);
    *error = FileError{ClassifySystemError(code), code};
  }
  return 1;
}

int NotRegular(FileError* error) {
  if (error != nullptr) {
    *error = FileError{FileErrorKind::kNotRegularFile, 0};
  }
  return 1;
}

}  // namespace

int Open(LargeFile& file, const char* path, AccessMode mode, FileError* error) {
  file.handle = kInvalidHandle;
  if (Faulted(FileOp::kOpen, path)) {
    return Failed(error, static_cast<DWORD>(FaultCode(ERROR_GEN_FAILURE)));
  }
  const DWORD access = mode == AccessMode::kRead ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
  // OPEN_EXISTING never creates a file; without FILE_FLAG_BACKUP_SEMANTICS a directory fails too.
  const std::wstring wide = WidePath(path);
  HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A directory is refused as "access denied"; say what it is instead.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return NotRegular(error);
    }
    return Failed(error, code);
  }
  // Devices ("CON", "NUL", pipes) open as well; only a file on a disk has a size and positions.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return NotRegular(error);
  }
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(handle, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return Failed(error, code);
  }
  file.handle = handle;
  file.size = static_cast<uint64_t>(high) * 4294967296ULL + static_cast<uint64_t>(low);
  NoteOpened(handle, path);
  RecordOpened(FileOp::kOpen, handle, path);
  return 0;
}

FileErrorKind ClassifySystemError(int system_code) {
  switch (static_cast<DWORD>(system_code)) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileErrorKind::kBusy;
    case ERROR_WRITE_PROTECT:
      return FileErrorKind::kReadOnlyMedium;
    case ERROR_ACCESS_DENIED:
      return FileErrorKind::kNoPermission;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return FileErrorKind::kNotFound;
    case ERROR_CANT_RESOLVE_FILENAME:
      return FileErrorKind::kSymlinkLoop;
    default:
      return FileErrorKind::kFailed;
  }
}

std::string SystemErrorText(int system_code) {
  wchar_t* wide = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(system_code), 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
  std::string text;
  if (length > 0 && wide != nullptr) {
    const int wide_length = static_cast<int>(length);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, wide_length, text.data(), bytes, nullptr, nullptr);
    }
  }
  LocalFree(wide);
  // Messages end in a full stop and a line break; the callers place their own.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.size() >= 3 && text.compare(text.size() - 3, 3, "\xe3\x80\x82") == 0) {
    text.resize(text.size() - 3);  // a Japanese full stop
  }
  return text;
}

int64_t Seek(LargeFile& file, int64_t offset, SeekOrigin origin) {
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  int64_t result = -1;
  if (!Faulted(FileOp::kSeek, file.handle)) {
    const auto bits = static_cast<uint64_t>(offset);
    LONG high = static_cast<LONG>(static_cast<DWORD>(bits >> 32));
    SetLastError(NO_ERROR);
    const DWORD low =
        SetFilePointer(file.handle, static_cast<LONG>(static_cast<DWORD>(bits)), &high, method);
    if (low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR) {
      result = Assemble(high, low);
    }
  }
  if (result < 0) {
    // The pointer did not move (a negative target, a bad handle): report where it stands.
    result = CurrentPosition(file.handle);
  }
  file.position = result;
  return file.position;
}

uint32_t Read(LargeFile& file, void* buffer, uint32_t count) {
  if (Faulted(FileOp::kRead, file.handle)) {
    return 0;
  }
  DWORD done = 0;
  if (!ReadFile(file.handle, buffer, count, &done, nullptr)) {
    return 0;
  }
  file.position += done;
  return done;
}

int SizeNow(const LargeFile& file, uint64_t& size) {
  LARGE_INTEGER now;
  if (!GetFileSizeEx(file.handle, &now)) {
    return 1;
  }
  size = static_cast<uint64_t>(now.QuadPart);
  return 0;
}

uint32_t Write(LargeFile& file, const void* buffer, uint32_t count) {
  if (Faulted(FileOp::kWrite, file.handle)) {
    return 0;
  }
  // Where the bytes go, for the recording hook only.
  const int64_t at = Recording() ? CurrentPosition(file.handle) : 0;
  DWORD done = 0;
  if (!WriteFile(file.handle, buffer, count, &done, nullptr)) {
    return 0;
  }
  RecordWrite(file.handle, static_cast<uint64_t>(at), buffer, done);
  return done;
}

// Positioned calls: an OVERLAPPED offset on a handle opened for synchronous access reads or writes
// there and waits for it. (It also moves the handle's pointer, which no positioned caller uses.)
uint32_t ReadAt(LargeFile& file, uint64_t position, void* buffer, uint32_t count) {
  if (Faulted(FileOp::kRead, file.handle)) {
    return 0;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  if (!ReadFile(file.handle, buffer, count, &done, &at)) {
    return 0;  // ERROR_HANDLE_EOF beyond the end: nothing read
  }
  return done;
}

uint32_t WriteAt(LargeFile& file, uint64_t position, const void* buffer, uint32_t count) {
  if (Faulted(FileOp::kWrite, file.handle)) {
    return 0;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  if (!WriteFile(file.handle, buffer, count, &done, &at)) {
    return 0;
  }
  RecordWrite(file.handle, position, buffer, done);
  return done;
}

void StartWriteBack(LargeFile&) {
  // No call starts a write-back without waiting for it here; the final Sync does all of it.
}

int Close(LargeFile& file) {
  const bool faulted = Faulted(FileOp::kClose, file.handle);
  NoteClosed(file.handle);
  // The handle is released even when the close is refused, so a refused close never leaks it.
  const bool closed = CloseHandle(file.handle) && !faulted;
  RecordOnFile(FileOp::kClose, file.handle);
  return closed ? 1 : 0;
}

int PathExists(const char* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return 1;
  }
  FindClose(search);
  return 0;
}

int NameExists(const char* path) {
  // No wildcard matching here: a name holding '*' or '?' is not a valid file name at all.
  if (std::strpbrk(path, "*?") != nullptr) {
    return 1;
  }
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
}

int IdentityOf(const char* path, uint64_t& volume, uint64_t& index) {
  // No access asked: the handle only reads the file's record. BACKUP_SEMANTICS opens a folder.
  HANDLE handle =
      CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return 1;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const BOOL known = GetFileInformationByHandle(handle, &information);
  CloseHandle(handle);
  if (!known) {
    return 1;
  }
  volume = information.dwVolumeSerialNumber;
  index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return 0;
}

int Create(LargeFile& file, const char* path) {
  file.handle = kInvalidHandle;
  if (Faulted(FileOp::kCreate, path)) {
    return 1;
  }
  // FILE_SHARE_DELETE: a backup file is written under a temporary name and renamed into place
  // while it is open.
  HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return 1;
  }
  file.handle = handle;
  file.size = 0;
  file.position = 0;
  NoteOpened(handle, path);
  RecordOpened(FileOp::kCreate, handle, path);
  return 0;
}

int Sync(LargeFile& file) {
  if (Faulted(FileOp::kSync, file.handle)) {
    return 1;
  }
  if (!FlushFileBuffers(file.handle)) {
    return 1;
  }
  RecordOnFile(FileOp::kSync, file.handle);
  return 0;
}

int RemoveFile(const char* path) {
  if (Faulted(FileOp::kRemove, path)) {
    return 1;
  }
  if (!DeleteFileW(WidePath(path).c_str())) {
    return 1;
  }
  RecordByName(FileOp::kRemove, path);
  return 0;
}

int RenameFile(const char* from, const char* to) {
  if (Faulted(FileOp::kRename, from)) {
    return 1;
  }
  // WRITE_THROUGH: the call returns once the rename is on the disk, so the folder needs no sync.
  if (!MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 1;
  }
  RecordByName(FileOp::kRename, from, to);
  return 0;
}

int SyncFolderOf(const char* path) {
  // Renames are written through (see RenameFile); a folder cannot be flushed on its own here.
  const std::string file = path;
  const size_t separator = file.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? "." : file.substr(0, separator);
  if (Faulted(FileOp::kSync, folder.c_str())) {
    return 1;
  }
  RecordFolderSync(folder.c_str());
  return 0;
}

int Truncate(LargeFile& file, uint64_t size) {
  if (Faulted(FileOp::kTruncate, file.handle)) {
    return 1;
  }
  LARGE_INTEGER target;
  target.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(file.handle, target, nullptr, FILE_BEGIN) || !SetEndOfFile(file.handle)) {
    return 1;
  }
  file.position = static_cast<int64_t>(size);
  RecordOnFile(FileOp::kTruncate, file.handle, size);
  return 0;
}

}  // namespace quadrel

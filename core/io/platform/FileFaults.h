// The test seam shared by every platform's file layer: fault injection (an operation made to
// fail) and recording (each operation that changed the disk told to a hook). Without a hook set
// each costs the test of a pointer.
#pragma once

#include <cstdint>

#include "core/io/platform/LargeFile.h"

namespace quadrel {

// True when a test hook (SetFileFaultHook or SetFileFaultPathHook) wants `op` to fail; false
// without a hook. The first form names the file by path, the second by an open handle.
bool Faulted(FileOp op, const char* path);
bool Faulted(FileOp op, NativeHandle handle);

// Keep the path of a handle opened or created, and forget it at its close, while a path hook is
// set (nothing otherwise).
void NoteOpened(NativeHandle handle, const char* path);
void NoteClosed(NativeHandle handle);

// The code set by SetFileFaultCode, or `plain_failure` when none is set.
int FaultCode(int plain_failure);

// True while a recording hook is set (SetFileRecordHook).
bool Recording();
// Tell the recording hook, when one is set, of an operation that went through: an open or create
// (`op` kOpen or kCreate) of `path`; `count` bytes written at `position`; a sync, close or
// truncate (to `position` bytes) of an open file; a removal or rename by name; a folder's sync.
void RecordOpened(FileOp op, NativeHandle handle, const char* path);
void RecordWrite(NativeHandle handle, uint64_t position, const void* bytes, uint32_t count);
void RecordOnFile(FileOp op, NativeHandle handle, uint64_t position = 0);
void RecordByName(FileOp op, const char* path, const char* to = nullptr);
void RecordFolderSync(const char* folder);

}  // namespace quadrel

// The fault-injection seam shared by every platform's file layer.
#pragma once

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

}  // namespace quadrel

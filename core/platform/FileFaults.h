// The fault-injection seam shared by every platform's file layer.
#pragma once

#include "core/LargeFile.h"

namespace quadrel {

// True when the test hook set by SetFileFaultHook wants `op` to fail; false without a hook.
bool Faulted(FileOp op);

}  // namespace quadrel

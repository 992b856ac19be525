// The fault-injection seam shared by every platform's file layer.
#pragma once

#include "core/LargeFile.h"

namespace quadrel {

// True when the test hook set by SetFileFaultHook wants `op` to fail; false without a hook.
bool Faulted(FileOp op);

// The code set by SetFileFaultCode, or `plain_failure` when none is set.
int FaultCode(int plain_failure);

}  // namespace quadrel

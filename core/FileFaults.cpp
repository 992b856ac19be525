/*
 * Holds a process-wide hook that decides whether a file operation counts as failed; without a hook
 * none does.
 */
#include "core/platform/FileFaults.h"

namespace quadrel {
namespace {

FileFaultHook g_fault_hook = nullptr;
int g_fault_code = 0;

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  g_fault_hook = hook;
}

void SetFileFaultCode(int system_code) {
  g_fault_code = system_code;
}

int FaultCode(int plain_failure) {
  // A stored 0 means no code is set, so the caller's own value stands.
  return g_fault_code != 0 ? g_fault_code : plain_failure;
}

bool Faulted(FileOp op) {
  return g_fault_hook != nullptr && g_fault_hook(op);
}

}  // namespace quadrel

#include "core/platform/FileFaults.h"

namespace quadrel {
namespace {

FileFaultHook g_fault_hook = nullptr;

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  g_fault_hook = hook;
}

bool Faulted(FileOp op) {
  return g_fault_hook != nullptr && g_fault_hook(op);
}

}  // namespace quadrel

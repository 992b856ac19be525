// Watches one file: every read(2), write(2), pread(2) and pwrite(2) of the process that reaches it
// must lie within its size, or the process aborts. The program is linked with
// --wrap=read,--wrap=write,--wrap=pread,--wrap=pwrite, so that each such call passes here first
// (fuzz_engine).
#pragma once

#include <cstdint>
#include <string>

namespace quadrel::fuzz {

// From now on, reads and writes of the file at `path` (whatever descriptor they use) must stay
// within its first `size` bytes.
void WatchFile(const std::string& path, uint64_t size);
void StopWatching();

}  // namespace quadrel::fuzz

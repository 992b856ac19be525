// The operating system's file handle type, the only platform-dependent type the core exposes.
#pragma once

namespace quadrel {

#ifdef _WIN32
using NativeHandle = void*;
inline NativeHandle const kInvalidHandle = reinterpret_cast<void*>(static_cast<long long>(-1));
#else
using NativeHandle = int;
inline constexpr NativeHandle kInvalidHandle = -1;
#endif

}  // namespace quadrel

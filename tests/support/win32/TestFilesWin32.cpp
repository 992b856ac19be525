// The Windows half of the test helpers of tests/support/TestFiles.h, for the Windows build of
// the core's unit tests (cross-compiled with mingw-w64 and run under Wine). Same contracts as
// TestFilesPosix.cpp; the portable half is TestFiles.cpp.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/TestFiles.h"

namespace quadrel::test {
namespace {

// FILETIME ticks (100 ns since 1601) at the Unix epoch.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// Quotes one argument so that the usual Windows command line parsing gives it back unchanged.
// Backslashes are literal there unless a quote follows, so a run of them is counted and held until
// the next character shows which case it is.
std::string Quote(const std::string& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line. Backslashes
  // alone need none.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    return arg;
  }
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// Opens a file whose handle a child process can inherit, as redirected standard streams require; a
// handle made with default security attributes would not reach the child.
HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof(inherit);
  inherit.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Converts by way of UTF-16, calling each system function twice: once for the size, once to fill
// the buffer. Lengths are passed explicitly, so no terminating zero is counted or written.
std::string Convert(const std::string& text, UINT from, UINT to) {
  // The system functions report a length of zero as an error, so empty text is answered here.
  if (text.empty()) {
    return std::string();
  }
  const int length = static_cast<int>(text.size());
  const int wide_length =
      MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  // MB_ERR_INVALID_CHARS makes malformed input fail with 0 instead of being replaced silently.
  if (wide_length <= 0) {
    throw std::runtime_error("text not convertible from code page " + std::to_string(from));
  }
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wide_length);
  BOOL lossy = FALSE;
  // WideCharToMultiByte refuses this pointer when the target is UTF-8. For other code pages it
  // reports characters that had to be replaced by a default one, which is treated as an error
  // below.
  BOOL* lossy_flag = to == CP_UTF8 ? nullptr : &lossy;
  const int out_length =
      WideCharToMultiByte(to, 0, wide.data(), wide_length, nullptr, 0, nullptr, lossy_flag);
  if (out_length <= 0 || lossy) {
    throw std::runtime_error("text not convertible to code page " + std::to_string(to));
  }
  std::string out(static_cast<size_t>(out_length), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_length, out.data(), out_length, nullptr, nullptr);
  return out;
}

}  // namespace

void MakeSparseFile(const std::string& path, uint64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot make sparse file " + path);
  }
  DWORD returned = 0;
  // Marked sparse before it grows, so that the new length need not take up disk space. The result
  // is ignored: on a file system without sparse files the file still gets its size.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends at the file pointer, so the pointer has to be moved first.
  const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  if (!sized) {
    throw std::runtime_error("cannot make sparse file " + path);
  }
}

// Runs a program to its end and returns its exit code and both output streams. The output goes to
// files, which, unlike pipes, cannot fill up and block the child while this process waits without
// reading.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env) {
  TempDir dir;
  const std::string out_path = dir.File("stdout");
  const std::string err_path = dir.File("stderr");
  ProcessResult result;
  {
    HANDLE out = InheritableFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    // CreateProcessA gets no separate application name, so it takes the program from the front of
    // this line; quoting keeps a path with spaces whole.
    std::string command = Quote(program);
    for (const std::string& arg : args) {
      command += " " + Quote(arg);
    }
    // The child inherits this process's environment; the extra settings are made for it only.
    std::vector<std::pair<std::string, std::string>> saved;
    // The settings are put into this process's own environment until the child has started, so
    // runs with extra_env must not overlap in one process.
    for (const std::string& assignment : extra_env) {
      const size_t equals = assignment.find('=');
      const std::string name = assignment.substr(0, equals);
      char old[32767];
      // Length 0 stands for an unset variable and for an empty one; both are removed again
      // afterwards.
      const DWORD old_length = GetEnvironmentVariableA(name.c_str(), old, sizeof(old));
      saved.emplace_back(name, old_length > 0 ? std::string(old, old_length) : std::string());
      SetEnvironmentVariableA(name.c_str(), assignment.substr(equals + 1).c_str());
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    startup.hStdInput = in;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The child has its own copy of the environment by now. Restoring here, ahead of the early
    // returns below, covers a failed start too.
    for (const auto& [name, value] : saved) {
      SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(in);
    // 127 is what a shell reports for a command it cannot find.
    if (!started) {
      result.exit_code = 127;
      return result;
    }
    if (process.hProcess == nullptr) {
      // Wine starts a host (Linux) program without a handle to wait on or an exit code to read.
      if (process.hThread != nullptr) {
        CloseHandle(process.hThread);
      }
      result.exit_code = -1;
      result.errors = "a host program cannot be waited for under Wine: " + program;
      return result;
    }
    // There is no time limit here. The exit code is final only once the process has ended; until
    // then the system reports it as still active.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Codes with the top bit set turn negative: an access violation, 0xC0000005, becomes
    // -1073741819.
    result.exit_code = static_cast<int>(code);
  }
  // Read after the child has ended and this process has closed its own handles, so what the child
  // wrote is complete.
  result.output = ReadText(out_path);
  result.errors = ReadText(err_path);
  return result;
}

std::string BinaryPath(const std::string& name) {
  return std::string(QUADREL_BIN_DIR) + "/" + name + ".exe";
}

// Code page 932 is Windows' Shift-JIS. A character that has no place in it throws.
std::string ToCp932(const std::string& utf8) {
  return Convert(utf8, CP_UTF8, 932);
}

std::string FromCp932(const std::string& cp932) {
  return Convert(cp932, 932, CP_UTF8);
}

int64_t ModificationTimeNs(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("cannot stat " + path);
  }
  const auto ticks =
      static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime);
  // From 100 ns ticks since 1601 to nanoseconds since 1970: 10000000 ticks past the Unix epoch
  // give 1000000000, one second.
  return (ticks - kUnixEpochTicks) * 100;
}

void SetModificationTimeNs(const std::string& path, int64_t ns) {
  // Anything finer than 100 ns is dropped: 1234 ns is stored as 12 ticks and reads back as 1200.
  const auto ticks = static_cast<uint64_t>(ns / 100 + kUnixEpochTicks);
  FILETIME written{};
  written.dwLowDateTime = static_cast<DWORD>(ticks);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The two null pointers leave the creation and access times alone.
  const bool set = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &written);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  if (!set) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

}  // namespace quadrel::test

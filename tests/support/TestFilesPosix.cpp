// The POSIX half of the test helpers: processes, sparse files, file times, code pages.
#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace quadrel::test {

void MakeSparseFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Extending the emptied file with ftruncate sets its length without writing data, which is what
  // leaves the hole.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    throw std::runtime_error("cannot make sparse file " + path);
  }
  ::close(fd);
}

// Output goes to files rather than pipes, so the child cannot stall on a full pipe while the
// parent waits. The files live in `dir` and are read back before it is removed on return. A
// program that cannot be started shows up as exit code 127, not as an exception.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env) {
  TempDir dir;
  const std::string out_path = dir.File("stdout");
  const std::string err_path = dir.File("stderr");
  const pid_t pid = ::fork();
  // The child leaves this branch only through execv or _exit. Returning or unwinding instead would
  // run the destructor of `dir` and delete the folder the parent still has to read.
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A program that reads standard input meets end of file at once instead of waiting on the
    // terminal.
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::dup2(in, STDIN_FILENO);
    // putenv keeps the pointer it is given, not a copy; the strings in `extra_env` stay alive
    // until execv replaces the process.
    for (const std::string& assignment : extra_env) {
      ::putenv(const_cast<char*>(assignment.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // QUADREL_VALGRIND=<path of valgrind> runs the program under Valgrind's memcheck, which ends
    // it with 99 (and writes to standard error) when it finds a fault. Only our own programs:
    // the readers that judge them (FFmpeg's, lsdvd) are not what is checked, and some of them
    // use instructions Valgrind cannot run.
    const char* valgrind = std::getenv("QUADREL_VALGRIND");
    // rfind with start 0 can match only at the beginning, so this is a prefix test. The slash
    // keeps a sibling folder whose name merely begins the same from matching.
    const bool ours = program.rfind(std::string(QUADREL_BIN_DIR) + "/", 0) == 0;
    if (ours && valgrind != nullptr && *valgrind != '\0') {
      static std::string options[] = {
          "valgrind",
          "--quiet",
          "--error-exitcode=99",
          "--leak-check=full",
          "--errors-for-leak-kinds=definite",
          "--suppressions=" + std::string(QUADREL_SOURCE_DIR) + "/tests/e2e/valgrind.supp"};
      // Each option goes in at the front, so walking backwards leaves them in their written order,
      // followed by the program and its arguments. Counting from size down to 1 avoids an unsigned
      // index below zero.
      for (size_t i = std::size(options); i > 0; --i) {
        argv.insert(argv.begin(), options[i - 1].data());
      }
      ::execv(valgrind, argv.data());
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessResult result;
  // Death by a signal is mapped as shells do it: signal 11 gives 139.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = ReadText(out_path);
  result.errors = ReadText(err_path);
  return result;
}

std::string BinaryPath(const std::string& name) {
  return std::string(QUADREL_BIN_DIR) + "/" + name;
}

namespace {

std::string Convert(const std::string& input_text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no converter to ") + to);
  }
  std::string input = input_text;
  // Three bytes per input byte covers the growth from CP932 to UTF-8, where a half-width katakana
  // goes from 1 byte to 3. If the room did not suffice, iconv would return -1 and the call would
  // throw rather than cut the text.
  std::string output(input.size() * 3 + 16, '\0');
  char* in = input.data();
  size_t in_left = input.size();
  char* out = output.data();
  size_t out_left = output.size();
  const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    throw std::runtime_error(std::string("text not convertible to ") + to);
  }
  // iconv lowers `out_left` by what it writes. Five ASCII letters get 31 bytes of room, leave 26
  // and so keep 5.
  output.resize(output.size() - out_left);
  return output;
}

}  // namespace

std::string ConvertText(const std::string& text, const char* to, const char* from) {
  return Convert(text, to, from);
}

std::string ToCp932(const std::string& utf8) {
  return Convert(utf8, "CP932", "UTF-8");
}

std::string FromCp932(const std::string& cp932) {
  return Convert(cp932, "UTF-8", "CP932");
}

int64_t ModificationTimeNs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw std::runtime_error("cannot stat " + path);
  }
  // The cast comes first so that the multiplication is done in 64 bits, whatever the width of
  // time_t.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetModificationTimeNs(const std::string& path, int64_t ns) {
  struct timespec times[2] = {};
  // Leaves the access time as it is; only the second entry, the modification time, is set.
  times[0].tv_nsec = UTIME_OMIT;
  // Splits the count into whole seconds and the rest: 1500000000 becomes 1 s and 500000000 ns.
  times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(ns % 1000000000);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

}  // namespace quadrel::test

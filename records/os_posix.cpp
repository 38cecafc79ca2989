// The seam's calls on a POSIX system.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/os.hpp"

namespace records {

namespace {

// Puts POSIX calls behind two tables of function pointers, one for files and one for signals and
// process end, through which callers reach the system. The file calls pass on the system's result
// and leave errno for the caller to read. Signals take a longer path: a handler is stored by its
// Signal value, and one shared entry point turns the delivered number back into that value and
// calls it.
int system_open(const char* path, OpenMode mode) {
  int flags = O_RDONLY;
  switch (mode) {
    case OpenMode::kUpdateOrCreate: flags = O_RDWR | O_CREAT; break;
    case OpenMode::kUpdate: flags = O_RDWR; break;
    case OpenMode::kRead: flags = O_RDONLY; break;
    case OpenMode::kWriteOrCreate: flags = O_WRONLY | O_CREAT; break;
  }
  // Without O_TRUNC an existing file keeps its bytes whatever the mode. The 0666 counts only when
  // a file is created, and the umask narrows it.
  return ::open(path, flags, 0666);
}

std::ptrdiff_t system_read(int handle, void* buffer, std::size_t count) { return ::read(handle, buffer, count); }

std::ptrdiff_t system_write(int handle, const void* bytes, std::size_t count) {
  return ::write(handle, bytes, count);
}

std::int64_t system_seek(int handle, std::int64_t offset, SeekFrom from) {
  return ::lseek(handle, static_cast<off_t>(offset), from == SeekFrom::kStart ? SEEK_SET : SEEK_CUR);
}

// On failure returns -1 with `status` untouched. isatty is asked only of character devices, so a
// regular file costs one call.
int system_status(int handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  status->kind = S_ISREG(st.st_mode)                             ? FileKind::kRegular
                 : S_ISCHR(st.st_mode) && ::isatty(handle) == 1 ? FileKind::kTerminal
                                                                 : FileKind::kOther;
  status->size = st.st_size;
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int system_truncate(int handle, std::int64_t length) { return ::ftruncate(handle, static_cast<off_t>(length)); }

int system_close(int handle) { return ::close(handle); }

// Gives 1 when ready, 0 on timeout, -1 with errno. An error or hang-up on the handle also counts
// as 1, so the next write reports it.
int system_wait_writable(int handle, int timeout_ms) {
  struct pollfd ready = {handle, POLLOUT, 0};
  int r = ::poll(&ready, 1, timeout_ms);
  return r > 0 ? 1 : r;
}

const char* system_message(int error) { return std::strerror(error); }

// Only ENOENT means absent: a path that cannot be examined, as with EACCES, counts as there.
bool system_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 || errno != ENOENT;
}

int number_of(Signal signal) {
  switch (signal) {
    case Signal::kInterrupt: return SIGINT;
    case Signal::kTerminate: return SIGTERM;
    case Signal::kFloatingPoint: return SIGFPE;
    case Signal::kAbort: return SIGABRT;
  }
  return 0;
}

constexpr int kSignals = 4;                        // the values of Signal
SignalHandler handlers[kSignals] = {};             // the layer's handler of each

extern "C" void on_signal(int number, siginfo_t* info, void*) {
  for (int k = 0; k < kSignals; ++k) {
    const auto signal = static_cast<Signal>(k);
    if (number_of(signal) != number || handlers[k] == nullptr) continue;
    // A code above 0 comes from the kernel, as for a division by zero, and si_pid may then hold no
    // sender, so the code is tested first. On Linux, kill from a shell gives code 0 and another
    // pid: true. The process's own raise gives its own pid: false.
    const bool from_outside = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
    handlers[k](signal, from_outside);
    return;
  }
}

bool system_is_ignored(Signal signal) {
  struct sigaction old;
  return ::sigaction(number_of(signal), nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

int system_catch_signal(Signal signal, SignalHandler handler) {
  // Stored before sigaction, so a signal arriving at once finds its handler.
  handlers[static_cast<int>(signal)] = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked write returns so the signal is seen
  return ::sigaction(number_of(signal), &action, nullptr);
}

// A write to a pipe without readers then fails with EPIPE instead of ending the process.
void system_ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

int system_at_exit(void (*function)()) { return std::atexit(function); }

// Skips atexit functions and stdio flushing, so it may be called inside a signal handler.
void system_exit(int status) { ::_exit(status); }

}  // namespace

const std::size_t kPipeChunk = PIPE_BUF;

const OsCalls kSystemCalls = {system_open,     system_read,          system_write,  system_seek,
                              system_status,   system_truncate,      system_close,  system_wait_writable,
                              system_message,  system_exists};

const ProcessCalls kSystemProcess = {system_is_ignored, system_catch_signal, system_ignore_broken_pipe,
                                     system_at_exit, system_exit};

// A copy, so replacing a call here leaves kSystemCalls intact for restoring.
OsCalls os = kSystemCalls;
ProcessCalls process = kSystemProcess;

}  // namespace records

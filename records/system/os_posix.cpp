// The seam's calls on a POSIX system: the platform's own of records/system/platform.hpp, and the process calls.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records/system/os.hpp"
#include "records/system/platform.hpp"

namespace records {

namespace {

// Files are opened without updating their access time as they are read: the run reads a page
// it rewrites only to find that its bytes are the same, and a file left as it was keeps all its
// times. Only a file's owner may ask that (or a process that may act as any file's owner), so
// the system refuses it, EPERM, for a file of another user; that one file is opened again
// without it, and the next file is asked for it again, as it may well be the user's own. A file
// of the user's takes one open; a file of another user two, the first refused at once: a site
// all of another user's costs twice the opens, a cost paid only where it had to be.
#ifdef O_NOATIME
constexpr int kNoAccessTime = O_NOATIME;
#else
constexpr int kNoAccessTime = 0;  // the system has no such request
#endif

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

}  // namespace

int system_open(const char* path, OpenMode mode) {
  int flags = O_RDONLY;
  switch (mode) {
    case OpenMode::kUpdateOrCreate: flags = O_RDWR | O_CREAT; break;
    case OpenMode::kUpdate: flags = O_RDWR; break;
    case OpenMode::kRead: flags = O_RDONLY; break;
    case OpenMode::kWriteOrCreate: flags = O_WRONLY | O_CREAT; break;
    case OpenMode::kLook: flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC; break;
    case OpenMode::kReadOrEmpty: flags = O_RDONLY | O_NONBLOCK; break;
  }
  const int handle = ::open(path, flags | kNoAccessTime, 0666);
  if (handle >= 0 || errno != EPERM || kNoAccessTime == 0) return handle;
  return ::open(path, flags, 0666);
}

std::ptrdiff_t system_read(int handle, void* buffer, std::size_t count) { return ::read(handle, buffer, count); }

std::ptrdiff_t system_write(int handle, const void* bytes, std::size_t count, std::int64_t position) {
  return position < 0 ? ::write(handle, bytes, count) : ::pwrite(handle, bytes, count, static_cast<off_t>(position));
}

std::int64_t system_seek(int handle, std::int64_t offset, SeekFrom from) {
  return ::lseek(handle, static_cast<off_t>(offset), from == SeekFrom::kStart ? SEEK_SET : SEEK_CUR);
}

int system_path_kind(const char* path, FileKind* kind) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  *kind = kind_of(st.st_mode);
  return 0;
}

int system_status(int handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  status->kind = S_ISCHR(st.st_mode) && ::isatty(handle) == 1 ? FileKind::kTerminal : kind_of(st.st_mode);
  status->size = st.st_size;
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int system_truncate(int handle, std::int64_t length) { return ::ftruncate(handle, static_cast<off_t>(length)); }

int system_close(int handle) { return ::close(handle); }

int system_wait_writable(int handle, int timeout_ms) {
  struct pollfd ready = {handle, POLLOUT, 0};
  int r = ::poll(&ready, 1, timeout_ms);
  return r > 0 ? 1 : r;
}

const char* system_message(int error) { return std::strerror(error); }

// An entry is looked at closer only when its number is the file's or it is a link (or the
// folder does not tell): one stat for a few entries of the folder at most.
int system_names_of(int handle, char* names, std::size_t size) {
  struct stat file;
  if (::fstat(handle, &file) != 0) return -1;
  const FileId target = {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
  const FileId* id = &target;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return -1;
  std::size_t used = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const bool candidate = entry->d_ino == id->inode || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    struct stat st;
    if (!candidate || ::fstatat(::dirfd(folder), entry->d_name, &st, 0) != 0) continue;
    if (static_cast<std::uint64_t>(st.st_dev) != id->device || static_cast<std::uint64_t>(st.st_ino) != id->inode) continue;
    const std::size_t length = std::strlen(entry->d_name) + 1;
    if (size - used < length) break;
    std::memcpy(names + used, entry->d_name, length);
    used += length;
  }
  ::closedir(folder);
  return static_cast<int>(used);
}

namespace {

// The working folder listed by the system's own call, getdents64, into one buffer of the seam's
// (one listing at a time): an open, one call per buffer of names, a close; no stat, no memory
// taken. The kind each entry tells is the name's own, a link's not followed.
struct Listing {
  alignas(8) char bytes[32768];  // entries the last call gave
  std::size_t size;              // bytes of `bytes` they fill
  std::size_t at;                // where the next entry begins
};
Listing listing;

}  // namespace

int system_open_folder() {
  listing.size = 0;
  listing.at = 0;
  return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int system_next_name(int folder, FolderName* entry) {
  for (;;) {
    if (listing.at >= listing.size) {
      const ssize_t got = ::getdents64(folder, listing.bytes, sizeof listing.bytes);
      if (got <= 0) return got < 0 ? -1 : 0;
      listing.size = static_cast<std::size_t>(got);
      listing.at = 0;
    }
    const char* record = listing.bytes + listing.at;
    unsigned short record_length = 0;
    unsigned char type = DT_UNKNOWN;
    std::memcpy(&record_length, record + offsetof(struct dirent64, d_reclen), sizeof record_length);
    std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
    ino64_t number = 0;
    std::memcpy(&number, record + offsetof(struct dirent64, d_ino), sizeof number);
    const char* name = record + offsetof(struct dirent64, d_name);
    listing.at += record_length;
    const std::size_t length = ::strnlen(name, record_length - offsetof(struct dirent64, d_name));
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.') || length > kNameMax) {
      continue;
    }
    std::memcpy(entry->name, name, length);
    entry->name[length] = '\0';
    entry->length = length;
    entry->kind_known = type != DT_UNKNOWN;
    entry->inode = static_cast<std::uint64_t>(number);
    switch (type) {
      case DT_REG: entry->kind = FileKind::kRegular; break;
      case DT_DIR: entry->kind = FileKind::kFolder; break;
      case DT_FIFO: entry->kind = FileKind::kFifo; break;
      case DT_SOCK: entry->kind = FileKind::kSocket; break;
      case DT_CHR:
      case DT_BLK: entry->kind = FileKind::kDevice; break;
      default: entry->kind = FileKind::kOther; break;  // a link, or a kind the listing does not tell
    }
    return 1;
  }
}

int system_close_folder(int folder) { return ::close(folder); }

int system_name_status(const char* path, FileStatus* status) {
  struct stat st;
  if (::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  status->kind = kind_of(st.st_mode);
  status->size = st.st_size;
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int system_path_status(const char* path, FileStatus* status) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  status->kind = kind_of(st.st_mode);
  status->size = st.st_size;
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

int system_remove(const char* path) { return ::unlink(path); }

bool system_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 || errno != ENOENT;
}

// A standard descriptor that is not open would be taken by the next file opened, so that the
// progress lines or a diagnostic would land in it. Each is opened on /dev/null in the direction
// the program never uses on it: writes to standard output fail, EBADF.
int system_reserve_standard_handles() {
  int reserved = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened < 0) continue;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
    reserved |= 1 << fd;
  }
  return reserved;
}

namespace {

// The process that holds a flock on the folder `folder` tells of, as /proc/locks tells it: an
// exclusive one (a run's), or a shared one too (a check's) when `shared_too`; 0 when it does not
// tell (no such file, another kind of file system numbering).
long lock_holder(const struct stat& folder, bool shared_too) {
  const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (locks < 0) return 0;
  long holder = 0;
  char text[8192];
  std::size_t kept = 0;  // bytes of a line begun in the last read
  for (;;) {
    const ssize_t got = ::read(locks, text + kept, sizeof text - 1 - kept);
    if (got <= 0) break;
    const std::size_t size = kept + static_cast<std::size_t>(got);
    text[size] = '\0';
    char* line = text;
    for (char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
      *end = '\0';
      // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF" (READ for a shared one); a waiter's line
      // has "->" before FLOCK.
      long pid = 0;
      unsigned major_number = 0;
      unsigned minor_number = 0;
      unsigned long inode = 0;
      char kind[8] = {};
      if (std::sscanf(line, "%*d: FLOCK %*s %7s %ld %x:%x:%lu", kind, &pid, &major_number, &minor_number, &inode) ==
              5 &&
          (std::strcmp(kind, "WRITE") == 0 || (shared_too && std::strcmp(kind, "READ") == 0)) &&
          major_number == major(folder.st_dev) && minor_number == minor(folder.st_dev) && inode == folder.st_ino &&
          pid > 0) {
        holder = pid;
      }
    }
    kept = size - static_cast<std::size_t>(line - text);
    if (kept == sizeof text - 1) kept = 0;  // a line longer than the buffer holds no lock of interest
    std::memmove(text, line, kept);
  }
  ::close(locks);
  return holder;
}

#ifdef __linux__
// A folder that its user may write and enter but not list (mode 0333) cannot be opened to be
// flocked: the system opens a folder only for reading, and a handle that only names it (O_PATH)
// takes no lock of either kind. Such a folder is held by a name instead, bound to a socket left
// open until the process ends: a name of Linux's abstract socket namespace, made of the folder's
// device and number, which every path to the folder gives alike. Like the flock it goes with
// the process however that ends and leaves no file anywhere: the folder gets no lock file of its
// own, which would stay there after the run. A second run that cannot list the folder finds the
// name taken, and the holder's process id through a connection to it (its credentials, as at
// listen()). A run that may list the folder (root, or its owner once it may read it) holds it by
// flock and does not look for the name; a run that takes the name then looks once in /proc/locks
// for such a flock (a check's too) and is refused when it finds one. So of a run that may list the
// folder and one that may not, the second to start is refused only when it is the one that may not:
// started the other way round, both run. A check there takes no name, so that checks do not refuse
// each other: it looks for a run's name (a connection to it) and for a run's flock, and is refused
// when it finds either; a run that starts while such a check is under way is not refused by it.
// The name is seen only within one network namespace (a process in a container of its own does
// not meet it), and any process there may take it first.
int hold_unlisted_folder(bool shared, long* holder) {
  struct stat folder;
  if (::stat(".", &folder) != 0) return -1;
  struct sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] stays '\0': the name is abstract, no file in any folder.
  const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "halvok-kx-folder-%llx-%llx",
                                   static_cast<unsigned long long>(folder.st_dev),
                                   static_cast<unsigned long long>(folder.st_ino));
  const auto size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  // Whether a run holds the name: a connection to it, which never waits (a holder whose queue is
  // full leaves its id untold), tells its process.
  auto name_taken = [&address, size, holder] {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    struct ucred peer;
    socklen_t peer_size = sizeof peer;
    const int connected = ::connect(probe, reinterpret_cast<const struct sockaddr*>(&address), size);
    const bool taken = connected == 0 || errno == EAGAIN;
    if (connected == 0 && ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) == 0 && peer.pid > 0) {
      *holder = peer.pid;
    }
    ::close(probe);
    return taken;
  };
  if (shared) {
    if (name_taken() || (*holder = lock_holder(folder, false)) != 0) {
      errno = EAGAIN;
      return -1;
    }
    return 0;
  }
  const int name = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (name < 0) return -1;
  int error = 0;
  if (::bind(name, reinterpret_cast<const struct sockaddr*>(&address), size) == 0) {
    if (::listen(name, SOMAXCONN) != 0) {
      error = errno;
    } else if ((*holder = lock_holder(folder, true)) == 0) {
      return 0;
    } else {
      error = EAGAIN;
    }
  } else if (errno == EADDRINUSE) {
    error = EAGAIN;
    name_taken();
  } else {
    error = errno;
  }
  ::close(name);
  errno = error;
  return -1;
}
#else
int hold_unlisted_folder(bool, long*) {
  errno = EACCES;  // the folder may not be read, and no other way to hold it is known here
  return -1;
}
#endif

}  // namespace

// A flock on the working folder, through a descriptor left open until the process ends: the lock
// belongs to the folder itself, so every path to it (a symlink, a bind mount, "..") meets it, and
// it goes with the process however that ends, leaving nothing behind. Exclusive for a run, shared
// for a check: checks share the folder, a run and a check refuse each other. Two calls, open and
// flock; a folder that may not be read is held by a name instead.
int system_hold_folder(bool shared, long* holder) {
  *holder = 0;
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno == EACCES ? hold_unlisted_folder(shared, holder) : -1;
  if (::flock(folder, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return 0;
  int error = errno;
  if (error == EWOULDBLOCK) {
    error = EAGAIN;
    struct stat st;
    if (::fstat(folder, &st) == 0) *holder = lock_holder(st, !shared);
  }
  ::close(folder);
  errno = error;
  return -1;
}

// A lock on one byte of the file, kHoldByte, that the file system itself keeps: seen by every
// process that locks the file, on this computer, in a Wine prefix (whose wineserver sets a
// classic POSIX lock for a Windows program's LockFileEx) and, where the file system passes
// locks on (NFS with its lock service, SMB), on other computers. An open file description's
// lock (F_OFD_SETLK), not a classic one: a classic lock is dropped as soon as the process
// closes any handle of the file, as the run does after reading the dictionary; this one lasts
// as long as its own handle, left open until the process ends, and goes with it however that
// ends. The two kinds conflict with each other. A write lock needs a handle that may write:
// opening one writes nothing. The name is looked at first, a link not followed, so a FIFO is
// never opened (its writer would be let in) and a file with other names, possibly in another
// folder, is not held for this one. Three calls: the look, the open, the lock.
// Only a lock on that byte alone is another run's. A lock that stands in the way is asked for
// its range (F_OFD_GETLK, one more call then): one over more of the file is another program's
// (a backup tool's lockf or whole-file read lock). A read lock of another program leaves the
// dictionary to be read, which is all a run does with it: the byte is then held shared, as a
// check holds it (so another run that meets only that program's lock is not refused by this
// one). A write lock of another program refuses the run, named as that program's.
int system_hold_file(const char* path, bool shared, long* holder) {
  *holder = 0;
  struct stat st;
  if (::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return 1;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int file = shared ? -1 : ::open(path, O_RDWR | kFlags);
  const bool writable = file >= 0;
  if (!writable) file = ::open(path, O_RDONLY | kFlags);
  if (file < 0) return 1;  // the run's own open of the file says why
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = writable ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kHoldByte);
  lock.l_len = 1;
  if (::fcntl(file, F_OFD_SETLK, &lock) == 0) return 0;  // `file` stays open until the process ends
  int error = errno;
  if (error == EAGAIN || error == EACCES) {
    struct flock met = lock;
    if (::fcntl(file, F_OFD_GETLK, &met) == 0 && met.l_type != F_UNLCK &&
        !(met.l_start == lock.l_start && met.l_len == 1)) {
      if (met.l_type == F_RDLCK && lock.l_type == F_WRLCK) {
        lock.l_type = F_RDLCK;
        if (::fcntl(file, F_OFD_SETLK, &lock) == 0) return 0;
        error = errno;
      } else {
        *holder = met.l_pid > 0 ? met.l_pid : 0;  // an open file description's lock tells no process (-1)
        ::close(file);
        return kHeldByAnotherProgram;
      }
    }
  }
  ::close(file);
  // No locks on this file system (NFS without its lock service), or none of this kind (a system
  // older than them): nothing can be told here.
  if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return 1;
  errno = error == EACCES ? EAGAIN : error;
  return -1;
}

// Asks the system whether this process may do `test`, as its effective user and with its own
// capabilities (AT_EACCESS): a question about the name, never an open, so nothing is created or
// written, no time changes and no watcher of the file is told of a write. One call. A folder whose
// sticky bit keeps other users' files (as /tmp does) is not looked into: such a removal is told
// possible and refused when made.
int system_may_write(const char* path, WriteTest test) {
  if (test == WriteTest::kChange) return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
  return ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS);
}

namespace {

// Each signal's number and its usual description.
struct SignalName {
  int number;               // the POSIX signal
  const char* description;  // as the system describes it
};
constexpr SignalName kSignalNames[kSignalCount] = {
    {SIGINT, "Interrupt"},
    {SIGTERM, "Terminated"},
    {SIGFPE, "Floating point exception"},
    {SIGABRT, "Aborted"},
    {SIGHUP, "Hangup"},
    {SIGQUIT, "Quit"},
    {SIGUSR1, "User defined signal 1"},
    {SIGUSR2, "User defined signal 2"},
    {SIGALRM, "Alarm clock"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGVTALRM, "Virtual timer expired"},
    {SIGPROF, "Profiling timer expired"},
};

int number_of(Signal signal) { return kSignalNames[static_cast<int>(signal)].number; }

SignalHandler handlers[kSignalCount] = {};  // the layer's handler of each

extern "C" void on_signal(int number, siginfo_t* info, void*) {
  for (int k = 0; k < kSignalCount; ++k) {
    const auto signal = static_cast<Signal>(k);
    if (number_of(signal) != number || handlers[k] == nullptr) continue;
    // SI_KERNEL marks a signal that no instruction of this process raised (one a tracer sent).
    const bool from_outside =
        info != nullptr && (info->si_code == SI_KERNEL || (info->si_code <= 0 && info->si_pid != ::getpid()));
    // The terminal sends the signals of its keys as the kernel: SI_KERNEL, as a tracer's too.
    const bool typed = info != nullptr && info->si_code == SI_KERNEL && (number == SIGINT || number == SIGQUIT);
    handlers[k](signal, from_outside, typed);
    return;
  }
}

bool system_is_ignored(Signal signal) {
  struct sigaction old;
  return ::sigaction(number_of(signal), nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

const char* system_description(Signal signal) { return kSignalNames[static_cast<int>(signal)].description; }

int system_catch_signal(Signal signal, SignalHandler handler) {
  handlers[static_cast<int>(signal)] = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked write returns so the signal is seen
  return ::sigaction(number_of(signal), &action, nullptr);
}

void system_ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

void system_ignore_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

int system_at_exit(void (*function)()) { return std::atexit(function); }

void system_exit(int status) { ::_exit(status); }

}  // namespace

const std::size_t kPipeChunk = PIPE_BUF;

const bool kSignalsEndWrites = true;

const ProcessCalls kSystemProcess = {system_is_ignored,         system_catch_signal,      system_description,
                                     system_ignore_broken_pipe, system_ignore_size_limit, system_at_exit,
                                     system_exit};

ProcessCalls process = kSystemProcess;

}  // namespace records

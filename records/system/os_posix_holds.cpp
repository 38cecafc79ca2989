// The seam's calls on a POSIX system that hold the folder for one run: a flock on the folder
// (or, for a folder that may not be listed, a name bound to a socket), and a lock on one byte of
// the dictionary.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "records/system/os.hpp"
#include "records/system/platform.hpp"

namespace records {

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

}  // namespace records

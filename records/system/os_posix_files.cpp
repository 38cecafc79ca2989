// The seam's calls on a POSIX system for files and handles: open, read, write, seek, status, cut,
// close, the wait for a writable handle, the system's words for an error, whether a name is
// there, what kind of file it leads to, whether this process may write it, and the standard handles
// kept taken.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/system/os.hpp"
#include "records/system/os_posix_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

namespace posix {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

void fill_status(const struct stat& st, FileStatus* status) {
  constexpr std::int64_t kBillion = 1000000000;
  status->kind = kind_of(st.st_mode);
  status->size = st.st_size;
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  status->modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec;
  status->changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kBillion + st.st_ctim.tv_nsec;
}

}  // namespace posix

using posix::kind_of;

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

// Asks the system whether this process may do `test`, as its effective user and with its own
// capabilities (AT_EACCESS): a question about the name, never an open, so nothing is created or
// written, no time changes and no watcher of the file is told of a write. One call. A folder whose
// sticky bit keeps other users' files (as /tmp does) is not looked into: such a removal is told
// possible and refused when made.
int system_may_write(const char* path, WriteTest test) {
  if (test == WriteTest::kChange) return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
  return ::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS);
}

int system_status(int handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  posix::fill_status(st, status);
  if (S_ISCHR(st.st_mode) && ::isatty(handle) == 1) status->kind = FileKind::kTerminal;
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

const std::size_t kPipeChunk = PIPE_BUF;

}  // namespace records

// The record layer's only doorway to the operating system. Every system call the
// layer makes goes through `os`, so a test can put a failing open, read, write,
// seek, size check, cut or close in place of the real one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace records {

struct OsCalls {
  int (*open)(const char* path, int flags, mode_t mode);    // open(2)
  ssize_t (*read)(int fd, void* buf, size_t count);         // read(2)
  ssize_t (*write)(int fd, const void* buf, size_t count);  // write(2)
  off_t (*lseek)(int fd, off_t offset, int whence);         // lseek(2)
  int (*fstat)(int fd, struct stat* st);                    // fstat(2)
  int (*ftruncate)(int fd, off_t length);                   // ftruncate(2)
  int (*close)(int fd);                                     // close(2)
};

/// The calls in use; the real system's unless a test replaced some.
extern OsCalls os;

/// The real system's calls, for a test to restore or to wrap.
extern const OsCalls kSystemCalls;

}  // namespace records

// What the pieces of the POSIX seam share: a file's kind as the system's mode tells it, and its
// times (records/system/os_posix_files.cpp), for the status of a handle and of a name alike.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "records/system/os.hpp"

namespace records::posix {

/// The kind of file that a stat's mode tells.
FileKind kind_of(mode_t mode);

/// The modification and change times of `st` into `status`, in nanoseconds.
void stamp(const struct stat& st, FileStatus* status);

}  // namespace records::posix

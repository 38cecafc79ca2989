// What the pieces of the POSIX seam share: a file's kind as the system's mode tells it, and its
// status as a stat tells it (records/system/os_posix_files.cpp), for a handle and a name alike.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "records/system/os.hpp"

namespace records::posix {

/// The kind of file that a stat's mode tells.
FileKind kind_of(mode_t mode);

/// What `st` tells of a file into `status`: its kind by its mode, size, device, number, and its modification and
/// change times in nanoseconds.
void fill_status(const struct stat& st, FileStatus* status);

}  // namespace records::posix

// What the pieces of the POSIX seam share: a file's kind as the system's mode tells it
// (records/system/os_posix_files.cpp), for the status of a handle and of a name alike.
#pragma once

#include <sys/types.h>

#include "records/system/os.hpp"

namespace records::posix {

/// The kind of file that a stat's mode tells.
FileKind kind_of(mode_t mode);

}  // namespace records::posix

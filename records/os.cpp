/*
 * Fills a constant table with POSIX file calls and starts `os` as a copy, whose entries can be
 * replaced.
 */
#include "records/os.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace records {

namespace {
int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
}  // namespace

const OsCalls kSystemCalls = {system_open, ::read, ::write, ::lseek, ::fstat, ::ftruncate, ::close};

OsCalls os = kSystemCalls;

}  // namespace records

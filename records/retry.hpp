// The seam's calls as the layer makes them: a call that a signal interrupts (EINTR) is made
// again, after act_on_signal() has had the chance to end the run, so nothing above this file
// ever sees EINTR. A write to a full non-blocking handle waits for room, as a blocking one
// would; nothing spins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/os.hpp"

namespace records {

struct File;

/// os.open; the handle, or -1 with errno.
int open_file(const char* path, OpenMode mode);
/// os.read; bytes read, 0 at end of file, -1 with errno.
std::ptrdiff_t read_some(int handle, void* buffer, std::size_t count);
/// os.write at `position` (-1: at the handle's offset); bytes taken, -1 with errno. While
/// `console` is set, a signal that lands in the write ends the run from its handler (the write
/// may never return).
std::ptrdiff_t write_some(int handle, const void* bytes, std::size_t count, std::int64_t position, File* console);
/// os.truncate; 0, or -1 with errno.
int cut_file(int handle, std::int64_t length);
/// os.close; 0, or -1 with errno. An interrupted close has closed the handle all the same.
int close_file(int handle);
/// os.wait_writable, for at most `timeout_ms` (-1: no limit); true once the handle takes output.
bool wait_writable(int handle, int timeout_ms);

}  // namespace records

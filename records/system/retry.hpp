// The seam's calls as the layer makes them, and the only place the layer's files reach the
// system from. A call that a signal interrupts (EINTR) is made again, after act_on_signal() has
// had the chance to end the run (records/system/signals.hpp), so nothing above this file ever
// sees EINTR but from a console write that a signal ended on the terminal (write_some). A write
// to a full non-blocking handle waits for room, as a blocking one would; nothing spins.
// Made elsewhere, each for a reason of its own:
//  - os.message, which makes no system call (the diagnostics, records/diagnostic.cpp and others);
//  - os.reserve_standard_handles (records/start.cpp), made once before any handler is set;
//  - os.hold_folder, os.hold_file and os.names_of (records/hold.cpp), made once as the run starts,
//    before it opens a file: none of them waits, a signal that arrives meanwhile is acted on at the
//    first open after, and one that interrupts them fails them as a refusal of the system does;
//  - the process calls (records/ending.cpp), which set the handlers up and end the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/system/os.hpp"
#include "records/system/signals.hpp"

namespace records {

/// os.open; the handle, or -1 with errno.
int open_file(const char* path, OpenMode mode);
/// os.read; bytes read, 0 at end of file, -1 with errno.
std::ptrdiff_t read_some(int handle, void* buffer, std::size_t count);
/// os.write at `position` (-1: at the handle's offset); bytes taken, -1 with errno. While
/// `console` is set, a signal that lands in the write ends the run from its handler (the write
/// may never return), which sets the console's `failed`; on the terminal standard error is on, a
/// signal that ends the write before it took a byte, or that came before it began, gives -1 with EINTR: the caller
/// drops what it holds and acts on the signal (records/ending.cpp).
std::ptrdiff_t write_some(int handle, const void* bytes, std::size_t count, std::int64_t position,
                          const ConsoleWrite* console);
/// os.seek to `position` from the file's start; the offset reached, or -1 with errno.
std::int64_t seek_file(int handle, std::int64_t position);
/// os.seek by nothing: the handle's offset as the system holds it, or -1 with errno.
std::int64_t offset_of(int handle);
/// os.status; 0 once `status` is filled, or -1 with errno.
int status_of(int handle, FileStatus* status);
/// The size of the regular file behind `handle`; -1 when it is no regular file or the system cannot tell.
std::int64_t regular_size(int handle);
/// os.path_kind; 0 once `kind` is filled, or -1 with errno.
int kind_of_path(const char* path, FileKind* kind);
/// os.exists: false only when the system says no file of that name is there.
bool file_exists(const char* path);
/// os.open_folder; the listing's handle, or -1 with errno.
int open_folder_listing();
/// os.next_name; 1 once `entry` holds the next name, 0 after the last, -1 with errno.
int next_folder_name(int folder, FolderName* entry);
/// os.close_folder; 0, or -1 with errno. An interrupted close has closed the listing all the same.
int close_folder_listing(int folder);
/// os.name_status; 0 once `status` tells what the name itself is, a link not followed, or -1 with errno.
int status_of_name(const char* path, FileStatus* status);
/// os.path_status; 0 once `status` tells what the name reaches, links followed, or -1 with errno.
int status_of_path(const char* path, FileStatus* status);
/// os.link_target; the bytes of the path the link `path` holds, or -1 with errno.
std::ptrdiff_t target_of_link(const char* path, char* target, std::size_t size);
/// os.remove_as_seen; 0 once the name, still the file `seen` tells, is gone, kNotAsSeen, kNoSuchName, or -1 with errno.
int remove_as_seen(const char* path, const FileStatus& seen);
/// os.rename; 0 once `from` is named `to`, or -1 with errno.
int rename_name(const char* from, const char* to);
/// os.truncate; 0, or -1 with errno.
int cut_file(int handle, std::int64_t length);
/// os.close; 0, or -1 with errno. An interrupted close has closed the handle all the same.
int close_file(int handle);
/// os.wait_writable, for at most `timeout_ms` (-1: no limit); true once the handle takes output.
bool wait_writable(int handle, int timeout_ms);

}  // namespace records

// The calls of the platform the program is built for, one for each of OsCalls (records/system/os.hpp),
// each as its field there says: records/system/os_posix_*.cpp fills them on a POSIX system,
// records/system/os_windows_*.cpp on Windows. records/system/os.cpp puts them in kSystemCalls,
// with the empty handle's calls in front of those on a handle; nothing else calls them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/system/os.hpp"

namespace records {

/// OsCalls::open; -1 with errno when the system refuses (ENOENT: no such file).
int system_open(const char* path, OpenMode mode);
/// OsCalls::read; -1 with errno when the read fails.
std::ptrdiff_t system_read(int handle, void* buffer, std::size_t count);
/// OsCalls::write; -1 with errno when the write fails.
std::ptrdiff_t system_write(int handle, const void* bytes, std::size_t count, std::int64_t position);
/// OsCalls::seek; -1 with errno when the seek fails.
std::int64_t system_seek(int handle, std::int64_t offset, SeekFrom from);
/// OsCalls::status; -1 with errno when the system cannot tell.
int system_status(int handle, FileStatus* status);
/// OsCalls::truncate; -1 with errno when the cut is refused.
int system_truncate(int handle, std::int64_t length);
/// OsCalls::close; -1 with errno when the close fails.
int system_close(int handle);
/// OsCalls::wait_writable; -1 with errno when the wait fails.
int system_wait_writable(int handle, int timeout_ms);
/// OsCalls::message; never fails.
const char* system_message(int error);
/// OsCalls::exists; true when the system cannot tell.
bool system_exists(const char* path);
/// OsCalls::reserve_standard_handles; a handle it cannot open stays out of the mask.
int system_reserve_standard_handles();
/// OsCalls::hold_folder; -1 with errno (EAGAIN: another run holds it) when the folder is not held.
int system_hold_folder(bool shared, long* holder);
/// OsCalls::path_kind; -1 with errno when the system cannot tell.
int system_path_kind(const char* path, FileKind* kind);
/// OsCalls::names_of; -1 (or none found) when the folder cannot be listed.
int system_names_of(int handle, char* names, std::size_t size);
/// OsCalls::open_folder; -1 with errno when the folder cannot be listed.
int system_open_folder();
/// OsCalls::next_name; -1 with errno when the listing fails.
int system_next_name(int folder, FolderName* entry);
/// OsCalls::close_folder; -1 with errno when the close fails.
int system_close_folder(int folder);
/// OsCalls::name_status; -1 with errno when the system cannot tell.
int system_name_status(const char* path, FileStatus* status);
/// OsCalls::hold_file; 1 when no lock can be had there, kHeldByAnotherProgram, -1 with errno (EAGAIN: another run).
int system_hold_file(const char* path, bool shared, long* holder);
/// OsCalls::path_status; -1 with errno when the system cannot tell (ENOENT: a link that leads to no file).
int system_path_status(const char* path, FileStatus* status);
/// OsCalls::may_write; -1 with errno when the system would refuse.
int system_may_write(const char* path, WriteTest test);
/// OsCalls::rename; -1 with errno when the name stays.
int system_rename(const char* from, const char* to);
/// OsCalls::link_target; -1 with errno when `path` is no link the system shows.
std::ptrdiff_t system_link_target(const char* path, char* target, std::size_t size);
/// OsCalls::remove_as_seen; kNotAsSeen, kNoSuchName, or -1 with errno when the system refuses the removal.
int system_remove_as_seen(const char* path, const FileStatus* seen);

}  // namespace records

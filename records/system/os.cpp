// The system's calls as the layer gets them on every platform: the platform's own
// (records/system/platform.hpp), but for the empty handle a check's open gives for a missing
// file (kAbsentFile), which no platform has. It stands for a regular file of no bytes that
// cannot be written or cut: a read gives its end at once, a write or a cut fails (EBADF), a seek
// reaches the offset asked, its status tells a regular file of no bytes, its close closes
// nothing. None of that asks the system anything. Here too: whether a name's status is still the
// one seen before, for the removals of every platform.
#include <cerrno>
#include <cstring>

#include "records/system/os.hpp"
#include "records/system/platform.hpp"

namespace records {

namespace {

int open_or_empty(const char* path, OpenMode mode) {
  const int handle = system_open(path, mode);
  return handle < 0 && mode == OpenMode::kReadOrEmpty && errno == ENOENT ? kAbsentFile : handle;
}

std::ptrdiff_t read_or_empty(int handle, void* buffer, std::size_t count) {
  return handle == kAbsentFile ? 0 : system_read(handle, buffer, count);
}

std::ptrdiff_t write_or_refuse(int handle, const void* bytes, std::size_t count, std::int64_t position) {
  if (handle != kAbsentFile) return system_write(handle, bytes, count, position);
  errno = EBADF;
  return -1;
}

std::int64_t seek_or_empty(int handle, std::int64_t offset, SeekFrom from) {
  return handle == kAbsentFile ? offset : system_seek(handle, offset, from);
}

int status_or_empty(int handle, FileStatus* status) {
  if (handle != kAbsentFile) return system_status(handle, status);
  *status = {FileKind::kRegular, 0, kAbsentDevice, 0};
  return 0;
}

int truncate_or_refuse(int handle, std::int64_t length) {
  if (handle != kAbsentFile) return system_truncate(handle, length);
  errno = EBADF;
  return -1;
}

int close_or_empty(int handle) { return handle == kAbsentFile ? 0 : system_close(handle); }

}  // namespace

bool renaming_name(const char* to, char (&passing)[kNameMax + 1]) {
  const std::size_t length = std::strlen(to);
  if (kRenamingPrefix.size() + length + kRenamingSuffix.size() > kNameMax) {
    errno = ENAMETOOLONG;
    return false;
  }
  kRenamingPrefix.copy(passing, kRenamingPrefix.size());
  std::memcpy(passing + kRenamingPrefix.size(), to, length);
  kRenamingSuffix.copy(passing + kRenamingPrefix.size() + length, kRenamingSuffix.size());
  passing[kRenamingPrefix.size() + length + kRenamingSuffix.size()] = '\0';
  return true;
}

bool unchanged_since(const FileStatus& now, const FileStatus& seen) {
  return now.kind == FileKind::kRegular && seen.kind == FileKind::kRegular && now.device == seen.device &&
         now.inode == seen.inode && now.size == seen.size && now.modified == seen.modified && now.changed == seen.changed;
}

const OsCalls kSystemCalls = {open_or_empty,        read_or_empty,      write_or_refuse,
                              seek_or_empty,        status_or_empty,    truncate_or_refuse,
                              close_or_empty,       system_wait_writable, system_message,
                              system_exists,        system_reserve_standard_handles,
                              system_hold_folder,   system_path_kind,   system_names_of,
                              system_open_folder,   system_next_name,   system_close_folder,
                              system_name_status,   system_hold_file,
                              system_path_status,   system_may_write,     system_rename,
                              system_link_target,   system_remove_as_seen};

OsCalls os = kSystemCalls;

}  // namespace records

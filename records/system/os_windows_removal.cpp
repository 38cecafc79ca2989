// The removal of a name while it is still the file a look saw, on Windows (OsCalls::remove_as_seen).
// Invariant: a name is removed only through the one handle that proved it: opened once on the
// name itself (a link not followed), shown on that handle to be the working folder's own regular
// file of that name by its final path, the file seen, of the size and both times seen; the file is
// then deleted through that handle, and nothing else is. A status asked by name and a DeleteFileW
// after it would be two opens: a link or another file put under the name between them would be
// deleted unseen, and under Wine 8.0 DeleteFileW on a Unix symbolic link (shown as a plain file)
// deletes the link's target, in whatever folder, and leaves the link.
// Where the system refuses the handle that may delete (a handle of another program's that shares
// no deletion), the name is asked again without delete access: a refusal counts as the removal's
// only when the name still is the file seen, so the run says what it said when the removal came
// by name.
#include <windows.h>

#include <cerrno>

#include "records/system/os.hpp"
#include "records/system/os_windows_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

namespace {

// FileDispositionInfoEx, which the headers define only for builds that ask for a newer Windows than this one.
constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Marks the file open on `file` for deletion: with POSIX semantics where the system has them (the name
// goes at once, though another handle keeps the file open), else as the file's last handle closes
// (Wine 8.0 refuses the first with ERROR_INVALID_PARAMETER); false with the system's last error.
bool mark_for_deletion(HANDLE file) {
  FILE_DISPOSITION_INFO_EX posix = {FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (SetFileInformationByHandle(file, kDispositionEx, &posix, sizeof posix)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) return false;
  FILE_DISPOSITION_INFO plain = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &plain, sizeof plain) != 0;
}

}  // namespace

int system_remove_as_seen(const char* path, const FileStatus* seen) {
  wchar_t wide[win32::kWideNameMax];
  if (!win32::wide_name(path, wide)) return errno == ENOENT ? kNoSuchName : kNotAsSeen;
  HANDLE file = CreateFileW(wide, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileStatus now;
  if (file == INVALID_HANDLE_VALUE) {
    win32::fail_with_last_error();
    if (errno == ENOENT) return kNoSuchName;
    const int refusal = errno;
    if (system_name_status(path, &now) != 0) return errno == ENOENT ? kNoSuchName : kNotAsSeen;
    if (!unchanged_since(now, *seen)) return kNotAsSeen;
    errno = refusal;
    return -1;
  }
  int result = kNotAsSeen;
  if (win32::status_of_named(file, wide, &now) == 0 && unchanged_since(now, *seen)) {
    result = mark_for_deletion(file) ? 0 : win32::fail_with_last_error();
  }
  const int error = errno;
  CloseHandle(file);
  errno = error;
  return result;
}

}  // namespace records

// The seam's calls on Windows that hold the folder for one run: a mutex named by the folder, and
// a lock on one byte of the dictionary.
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "records/system/os.hpp"
#include "records/system/os_windows_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

using win32::fail_with_last_error;
using win32::kWideNameMax;
using win32::named_here;
using win32::volume_key;
using win32::wide_name;

// One run per folder: a mutex named by the folder's volume and its number there, owned by this
// process until it ends, when the system releases it whatever the way out. Every path to the
// folder gives the same name. In the Global namespace, so that runs in other sessions meet it
// too: a scheduled task runs in a session of its own, another user in another. The folder's
// handle stays open with the mutex (the process keeps its working folder open anyway): three
// calls in all.
int system_hold_folder(long* holder) {
  *holder = 0;  // a mutex does not tell its owner
  HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail_with_last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) {
    fail_with_last_error();
    CloseHandle(folder);
    return -1;
  }
  // A volume whose serial number is 0 tells nothing (a tmpfs under Wine: every mount numbers its
  // folders from 1): its volume path tells it, in 16 digits.
  const unsigned long long volume = info.dwVolumeSerialNumber != 0 ? info.dwVolumeSerialNumber : volume_key(folder);
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  wchar_t name[64] = L"Global\\halvok-kx-";
  std::size_t at = wcslen(name);
  const auto put_digits = [&name, &at](unsigned long long value, int count) {
    for (int k = count - 1; k >= 0; --k) name[at++] = L"0123456789abcdef"[(value >> (4 * k)) & 15];
  };
  put_digits(volume, volume > 0xffffffffULL ? 16 : 8);
  name[at++] = L'-';
  put_digits(index, 16);
  name[at] = L'\0';
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(folder);
    // A mutex of that name that this user may not open: another user's run holds the folder.
    if (error == ERROR_ACCESS_DENIED) {
      errno = EAGAIN;
      return -1;
    }
    SetLastError(error);
    return fail_with_last_error();
  }
  // The name may outlive its owner for a moment, in the hands of a run that is refusing: what
  // counts is who owns the mutex.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex);
      CloseHandle(folder);
      errno = EAGAIN;
      return -1;
    }
  }
  return 0;
}

// A lock on one byte of the file, kHoldByte, through a handle left open until the process ends,
// when the system releases it however the process ended. The file system keeps it: another
// session, another computer on a shared folder, and a process of another system serving the
// folder (Samba, or Wine's wineserver, both of which set a POSIX lock for it) all meet it. A
// byte far past the file's end, where no read or write of anyone's goes: Windows refuses reads
// and writes through other handles on a locked byte. The handle may write if it can be had, for
// those that set POSIX locks: through a handle that only reads they can set only a shared one;
// it writes nothing. Sharing everything, it stands in the way of no other open. A link or a
// file of several names (maybe in other folders too) is not held for this folder, nor a name whose
// final path is another's (a Unix link under Wine, shown as a plain file: the lock would fall on
// its target, and hold the target's folder against its own runs).
int system_hold_file(const char* path, bool shared) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return 1;  // the run's own open of the file says why
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = shared ? INVALID_HANDLE_VALUE
                       : CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    file = CreateFileW(wide, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  // A file with a reparse point that stands for another name (a symbolic link, a junction) is a
  // link; one of another kind (a cloud file's placeholder, a deduplicated file) is the file itself.
  const bool file_itself =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) && named_here(file, wide) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 && info.nNumberOfLinks == 1 &&
      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
       (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        !IsReparseTagNameSurrogate(tag.ReparseTag)));
  if (!file_itself) {
    CloseHandle(file);
    return 1;
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(kHoldByte) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(kHoldByte) >> 32);
  if (LockFileEx(file, (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (error == ERROR_LOCK_VIOLATION) {
    errno = EAGAIN;
    return -1;
  }
  // A file system that keeps no locks (some network redirectors): nothing can be told here.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 1;
  SetLastError(error);
  return fail_with_last_error();
}

}  // namespace records

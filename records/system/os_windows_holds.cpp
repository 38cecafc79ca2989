// The seam's calls on Windows that hold the folder for one run: a mutex named by the folder, and
// a lock on one byte of the dictionary.
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "records/system/os.hpp"
#include "records/system/os_windows_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

using win32::fail_with_last_error;
using win32::kWideNameMax;
using win32::named_here;
using win32::volume_key;
using win32::wide_name;

namespace {

// An object of the Global namespace named by the folder: "Global\halvok-kx-VOLUME-NUMBER" and `suffix`,
// `volume` in 8 digits for a serial number, in 16 for a volume_key().
void folder_object_name(unsigned long long volume, const BY_HANDLE_FILE_INFORMATION& info, const wchar_t* suffix,
                        wchar_t (&name)[64]) {
  const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  const wchar_t base[] = L"Global\\halvok-kx-";
  std::size_t at = 0;
  for (; base[at] != L'\0'; ++at) name[at] = base[at];
  const auto put_digits = [&name, &at](unsigned long long value, int count) {
    for (int k = count - 1; k >= 0; --k) name[at++] = L"0123456789abcdef"[(value >> (4 * k)) & 15];
  };
  put_digits(volume, volume > 0xffffffffULL ? 16 : 8);
  name[at++] = L'-';
  put_digits(index, 16);
  for (; *suffix != L'\0' && at + 1 < 64; ++suffix) name[at++] = *suffix;
  name[at] = L'\0';
}

// Whether this process got `mutex`: owned now, or left by an owner that ended.
bool taken(HANDLE mutex, DWORD wait_ms) {
  const DWORD waited = WaitForSingleObject(mutex, wait_ms);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

constexpr DWORD kGateWaitMs = 5000;  // the gate is held for a few calls only; past this its holder is stuck

}  // namespace

// The folder held, until the process ends, when the system releases every object whatever the
// way out; every path to the folder gives the same names, made of its volume and its number
// there, in the Global namespace, so that runs in other sessions meet them too (a scheduled task
// runs in a session of its own, another user in another). A run owns the folder's mutex; each
// check keeps the folder's check event open, which exists while any check has it. Both are
// taken while the folder's gate, a second mutex, is owned: a run refuses when the mutex is owned
// or the event exists; a check refuses when the mutex is owned, and makes the event. So checks
// do not refuse each other, and a run and a check do. The folder's handle stays open with them
// (the process keeps its working folder open anyway).
int system_hold_folder(bool shared, long* holder) {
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
  // folders from 1): its volume path tells it.
  const unsigned long long volume = info.dwVolumeSerialNumber != 0 ? info.dwVolumeSerialNumber : volume_key(folder);
  wchar_t name[64];
  // Ends the hold refused: another run or check (EAGAIN) when the system refused as another
  // user's object is refused (ERROR_ACCESS_DENIED), or when `error` is 0; else the system's reason.
  auto refuse = [folder](DWORD error, HANDLE gate) {
    if (gate != nullptr) {
      ReleaseMutex(gate);
      CloseHandle(gate);
    }
    CloseHandle(folder);
    if (error == 0 || error == ERROR_ACCESS_DENIED) {
      errno = EAGAIN;
      return -1;
    }
    SetLastError(error);
    return fail_with_last_error();
  };
  folder_object_name(volume, info, L"-gate", name);
  HANDLE gate = CreateMutexW(nullptr, FALSE, name);
  if (gate == nullptr) return refuse(GetLastError(), nullptr);
  if (!taken(gate, kGateWaitMs)) {
    CloseHandle(gate);
    return refuse(0, nullptr);
  }
  folder_object_name(volume, info, L"", name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return refuse(GetLastError(), gate);
  // The name may outlive its owner for a moment, in the hands of a run that is refusing: what
  // counts is who owns the mutex.
  if (!taken(mutex, 0)) {
    CloseHandle(mutex);
    return refuse(0, gate);
  }
  folder_object_name(volume, info, L"-checks", name);
  if (shared) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    HANDLE checks = CreateEventW(nullptr, TRUE, FALSE, name);  // kept open until the process ends
    if (checks == nullptr) return refuse(GetLastError(), gate);
  } else {
    HANDLE checks = OpenEventW(SYNCHRONIZE, FALSE, name);
    const DWORD error = checks == nullptr ? GetLastError() : 0;
    if (checks != nullptr || error == ERROR_ACCESS_DENIED) {
      if (checks != nullptr) CloseHandle(checks);
      ReleaseMutex(mutex);
      CloseHandle(mutex);
      return refuse(0, gate);
    }
  }
  ReleaseMutex(gate);
  CloseHandle(gate);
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
// Only a lock on that byte alone is another run's. Windows tells no lock's range, so a lock that
// stands in the way is tried around: the next byte locked the same way and let go at once. Where
// that is refused too, the lock covers more of the file and is another program's: one that only
// reads (a shared lock) leaves the byte to be held shared, as a check holds it; one that may
// write refuses the run, named as that program's (whose reads of the dictionary Windows would
// refuse anyway).
int system_hold_file(const char* path, bool shared, long* holder) {
  *holder = 0;  // Windows does not tell a lock's owner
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
  const DWORD mode = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(file, mode, 0, 1, 0, &at)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION) {
    OVERLAPPED next = at;
    next.Offset += 1;  // kHoldByte's low half is 0: no carry
    if (LockFileEx(file, mode, 0, 1, 0, &next)) {
      UnlockFileEx(file, 0, 1, 0, &next);
      CloseHandle(file);
      errno = EAGAIN;
      return -1;
    }
    if (!shared && LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    CloseHandle(file);
    return kHeldByAnotherProgram;
  }
  CloseHandle(file);
  // A file system that keeps no locks (some network redirectors): nothing can be told here.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 1;
  SetLastError(error);
  return fail_with_last_error();
}

}  // namespace records

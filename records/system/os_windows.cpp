// The seam's calls on Windows, through the Win32 API. Handles are small numbers, as on a
// POSIX system: 0, 1 and 2 are the standard handles, the others index a table of the files
// this program opened. A failed call leaves its reason in errno: the C library's number where
// there is one (so a diagnostic reads as on any other system), else kWindowsError plus the
// system's error code, which `message` puts in the system's own words (or in the program's own,
// for a file that another program holds).
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "records/system/os.hpp"
#include "records/system/os_windows.hpp"
#include "records/system/platform.hpp"

namespace records {

namespace {

constexpr int kHandleSlots = 256;          // handles open at once, the standard three included
constexpr int kWindowsError = 0x10000;     // errno of a system error the C library has no number for
constexpr DWORD kKeyWaitMs = 60000;        // how long a console window of the program's own waits for a key
constexpr DWORD kLargestTransfer = 1 << 30;  // bytes asked of one ReadFile or WriteFile

HANDLE opened[kHandleSlots];  // the file behind each handle above 2, null when free

// The system's handle behind one of ours, or null when there is none.
HANDLE system_handle(int handle) {
  switch (handle) {
    case kStandardInput: return GetStdHandle(STD_INPUT_HANDLE);
    case kStandardOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
    case kStandardError: return GetStdHandle(STD_ERROR_HANDLE);
    default: return handle > kStandardError && handle < kHandleSlots ? opened[handle] : nullptr;
  }
}

// Sets errno from the system's last error; returns -1 for the caller to return.
int fail_with_last_error() {
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: errno = ENOENT; break;
    case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
    // A file another program holds (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION) keeps the
    // system's code: `message` says so in words of its own.
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_INVALID_HANDLE: errno = EBADF; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: errno = ENOSPC; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: errno = EPIPE; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_INVALID_NAME:
    case ERROR_NEGATIVE_SEEK: errno = EINVAL; break;
    case ERROR_SEEK_ON_DEVICE: errno = ESPIPE; break;
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: errno = EIO; break;
    default: errno = kWindowsError + static_cast<int>(code & 0xffff); break;
  }
  return -1;
}

// A name's bytes as UTF-8, in the system's wide characters: the file a percent-encoded link to
// the name reaches. False, with errno, when it is not UTF-8 or longer than a name may be.
constexpr int kWideNameMax = 260;  // wide characters of a name, its final NUL included
bool wide_name(const char* path, wchar_t (&wide)[kWideNameMax]) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWideNameMax) != 0) return true;
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    errno = ENAMETOOLONG;
  } else {
    fail_with_last_error();
  }
  return false;
}

}  // namespace

int system_open(const char* path, OpenMode mode) {
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_ALWAYS;
  switch (mode) {
    case OpenMode::kUpdateOrCreate: break;
    case OpenMode::kUpdate: disposition = OPEN_EXISTING; break;
    case OpenMode::kRead:
    case OpenMode::kReadOrEmpty: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case OpenMode::kWriteOrCreate: access = GENERIC_WRITE; break;
    case OpenMode::kLook: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
  }
  int slot = kStandardError + 1;
  while (slot < kHandleSlots && opened[slot] != nullptr) ++slot;
  if (slot == kHandleSlots) {
    errno = EMFILE;
    return -1;
  }
  // Shared as a POSIX file is: another handle may read, write, rename or delete it meanwhile.
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  // A look opens a link itself, and then refuses it, as O_NOFOLLOW does.
  const DWORD flags = mode == OpenMode::kLook ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
  HANDLE file = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            disposition, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // A folder is refused as access denied: it is told as a POSIX system tells it, EISDIR.
    const DWORD error = GetLastError();
    const DWORD attributes = error == ERROR_ACCESS_DENIED ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
      return -1;
    }
    SetLastError(error);
    return fail_with_last_error();
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (mode == OpenMode::kLook &&
      (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    CloseHandle(file);
    errno = ELOOP;
    return -1;
  }
  opened[slot] = file;
  return slot;
}

std::ptrdiff_t system_read(int handle, void* buffer, std::size_t count) {
  DWORD got = 0;
  const DWORD asked = count < kLargestTransfer ? static_cast<DWORD>(count) : kLargestTransfer;
  if (ReadFile(system_handle(handle), buffer, asked, &got, nullptr)) return got;
  // A pipe whose writer is gone has ended.
  if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
  return fail_with_last_error();
}

namespace {

// ---- a write to a pipe on the way out gives up after a while ----

// A pipe cannot be asked whether it has room, so wait_writable answers yes and the next write
// on the handle is cancelled from a timer if it has not ended by the wait's time.
std::atomic<int> bounded_handle{-1};  // the handle whose next write is bounded, -1 for none
std::atomic<DWORD> bound_ms{0};       // how long that write may take

VOID CALLBACK cancel_write(PVOID thread, BOOLEAN) { CancelSynchronousIo(static_cast<HANDLE>(thread)); }

}  // namespace

std::ptrdiff_t system_write(int handle, const void* bytes, std::size_t count, std::int64_t position) {
  HANDLE target = system_handle(handle);
  const DWORD asked = count < kLargestTransfer ? static_cast<DWORD>(count) : kLargestTransfer;
  int expected = handle;
  HANDLE thread = nullptr;
  HANDLE timer = nullptr;
  if (bounded_handle.compare_exchange_strong(expected, -1)) {
    thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    if (thread != nullptr &&
        !CreateTimerQueueTimer(&timer, nullptr, cancel_write, thread, bound_ms, 0, WT_EXECUTEONLYONCE)) {
      timer = nullptr;
    }
  }
  DWORD put = 0;
  OVERLAPPED at = {};
  if (position >= 0) {
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  }
  const BOOL ok = WriteFile(target, bytes, asked, &put, position >= 0 ? &at : nullptr);
  const DWORD error = GetLastError();
  if (timer != nullptr) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);  // waits for its callback
  if (thread != nullptr) CloseHandle(thread);
  if (ok) return put;
  if (error == ERROR_OPERATION_ABORTED && timer != nullptr) {
    errno = ETIMEDOUT;
    return -1;
  }
  SetLastError(error);
  return fail_with_last_error();
}

int system_wait_writable(int handle, int timeout_ms) {
  // A wait without a limit (a negative time) bounds nothing.
  if (timeout_ms >= 0 && GetFileType(system_handle(handle)) == FILE_TYPE_PIPE) {
    bound_ms = static_cast<DWORD>(timeout_ms);
    bounded_handle = handle;
  }
  return 1;
}

std::int64_t system_seek(int handle, std::int64_t offset, SeekFrom from) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER reached;
  if (!SetFilePointerEx(system_handle(handle), distance, &reached, from == SeekFrom::kStart ? FILE_BEGIN : FILE_CURRENT)) {
    return fail_with_last_error();
  }
  return reached.QuadPart;
}

namespace {

// Which file an open handle is: its volume and its number there. A handle whose file the
// system cannot name gets an identity of its own that no other file has.
constexpr std::uint64_t kNoVolume = ~0ULL;  // the device of a pipe, a console or an unnamed file
std::uint64_t unnamed_files = 0;            // identities handed out so far to unnamed files

void identify(HANDLE target, FileStatus* status) {
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(target, FileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    status->device = id.VolumeSerialNumber;
    status->inode = low ^ high;  // NTFS numbers fill the low half alone
    return;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(target, &info)) {
    status->device = info.dwVolumeSerialNumber;
    status->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return;
  }
  status->device = kNoVolume;
  status->inode = ++unnamed_files;
}

}  // namespace

int system_status(int handle, FileStatus* status) {
  HANDLE target = system_handle(handle);
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(target);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail_with_last_error();
  status->kind = FileKind::kOther;
  status->size = 0;
  status->device = kNoVolume;
  status->inode = ++unnamed_files;
  DWORD console_mode = 0;
  if (type == FILE_TYPE_CHAR) {
    status->kind = GetConsoleMode(target, &console_mode) ? FileKind::kTerminal : FileKind::kDevice;
  }
  if (type == FILE_TYPE_PIPE) status->kind = FileKind::kFifo;
  if (type == FILE_TYPE_DISK) {
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(target, FileStandardInfo, &standard, sizeof standard)) {
      return fail_with_last_error();
    }
    status->kind = standard.Directory ? FileKind::kFolder : FileKind::kRegular;
    status->size = standard.EndOfFile.QuadPart;
    identify(target, status);
  }
  return 0;
}

int system_truncate(int handle, std::int64_t length) {
  // Sets the end of the file without moving the handle's position, as ftruncate does.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = length;
  if (!SetFileInformationByHandle(system_handle(handle), FileEndOfFileInfo, &end, sizeof end)) {
    return fail_with_last_error();
  }
  return 0;
}

int system_close(int handle) {
  if (handle <= kStandardError || handle >= kHandleSlots || opened[handle] == nullptr) {
    errno = EBADF;
    return -1;
  }
  HANDLE file = opened[handle];
  opened[handle] = nullptr;
  return CloseHandle(file) ? 0 : fail_with_last_error();
}

namespace {

// Words of the program's own for the system's errors whose own words tell a user little: what
// another program does with the file.
const char* own_words(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION: return "the file is in use by another program";
    case ERROR_LOCK_VIOLATION: return "part of the file is locked by another program";
    case ERROR_USER_MAPPED_FILE: return "the file is mapped into memory by another program";
    default: return nullptr;
  }
}

}  // namespace

const char* system_message(int error) {
  if (error < kWindowsError) return std::strerror(error);
  if (const char* words = own_words(static_cast<DWORD>(error - kWindowsError))) return words;
  static char words[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error - kWindowsError), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words,
                     sizeof words, nullptr);
  std::size_t end = length;
  // One line, without the full stop the system puts at its end.
  while (end > 0 && (words[end - 1] == '\r' || words[end - 1] == '\n' || words[end - 1] == '.' || words[end - 1] == ' ')) {
    --end;
  }
  if (end == 0) {
    std::strcpy(words, "Windows error ");
    end = std::strlen(words);
    unsigned code = static_cast<unsigned>(error - kWindowsError);
    char digits[12];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + code % 10);
      code /= 10;
    } while (code != 0);
    while (count > 0) words[end++] = digits[--count];
  }
  words[end] = '\0';
  return words;
}

bool system_exists(const char* path) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return true;  // the open that follows says why
  if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Every name that opens at all opens as a file, a folder or a device: the open's own error says why not.
int system_path_kind(const char*, FileKind*) {
  errno = ENOSYS;
  return -1;
}

// The file's one name in the working folder, from the final paths of both: the folder is not
// listed. A file reached by several names (hard links) is found by its identity as it opens.
int system_names_of(int handle, char* names, std::size_t size) {
  wchar_t path[kWideNameMax];
  const DWORD length = GetFinalPathNameByHandleW(system_handle(handle), path, kWideNameMax, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= kWideNameMax) return 0;
  HANDLE here = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (here == INVALID_HANDLE_VALUE) return 0;
  wchar_t folder[kWideNameMax];
  const DWORD folder_length = GetFinalPathNameByHandleW(here, folder, kWideNameMax, FILE_NAME_NORMALIZED);
  CloseHandle(here);
  if (folder_length == 0 || folder_length >= kWideNameMax || length <= folder_length + 1 ||
      _wcsnicmp(path, folder, folder_length) != 0 || path[folder_length] != L'\\') {
    return 0;
  }
  const wchar_t* name = path + folder_length + 1;
  if (wcschr(name, L'\\') != nullptr) return 0;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, names, static_cast<int>(size), nullptr, nullptr);
  return bytes > 0 ? bytes : 0;
}

// ---- the working folder's listing, a name's own status, a removal ----

namespace {

// The folder is listed through FindFirstFileExW and FindNextFileW, one listing at a time: the
// search handle is kept here, with the entry the first call already gave.
constexpr int kListingHandle = kHandleSlots;  // the handle number of the listing, never a file's
HANDLE search = INVALID_HANDLE_VALUE;         // the listing's search, or INVALID_HANDLE_VALUE
WIN32_FIND_DATAW found;                       // the entry the search gave last
bool found_unread = false;                    // `found` is not yet handed out

}  // namespace

int system_open_folder() {
  if (search != INVALID_HANDLE_VALUE) {
    errno = EMFILE;
    return -1;
  }
  search = FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return fail_with_last_error();
    found_unread = false;  // nothing to list
    return kListingHandle;
  }
  found_unread = true;
  return kListingHandle;
}

int system_next_name(int folder, FolderName* entry) {
  if (folder != kListingHandle) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    if (!found_unread) {
      if (search == INVALID_HANDLE_VALUE) return 0;
      if (!FindNextFileW(search, &found)) return GetLastError() == ERROR_NO_MORE_FILES ? 0 : fail_with_last_error();
    }
    found_unread = false;
    const wchar_t* name = found.cFileName;
    if ((name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0')) continue;
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, entry->name, static_cast<int>(sizeof entry->name),
                                           nullptr, nullptr);
    if (length <= 0) continue;  // longer than kNameMax bytes in UTF-8
    entry->length = static_cast<std::size_t>(length - 1);
    entry->kind_known = true;
    const DWORD attributes = found.dwFileAttributes;
    entry->kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kOther
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::kFolder
                  : (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? FileKind::kDevice
                                                                   : FileKind::kRegular;
    return 1;
  }
}

int system_close_folder(int folder) {
  if (folder != kListingHandle) {
    errno = EBADF;
    return -1;
  }
  const HANDLE closing = search;
  search = INVALID_HANDLE_VALUE;
  found_unread = false;
  return closing == INVALID_HANDLE_VALUE || FindClose(closing) ? 0 : fail_with_last_error();
}

// The name itself, a link not followed: opened for its attributes alone, which needs no access
// to its bytes.
int system_name_status(const char* path, FileStatus* status) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  HANDLE file = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    fail_with_last_error();
    CloseHandle(file);
    return -1;
  }
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::kOther
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::kFolder
                                                                             : FileKind::kRegular;
  status->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identify(file, status);
  CloseHandle(file);
  return 0;
}

int system_remove(const char* path) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  return DeleteFileW(wide) ? 0 : fail_with_last_error();
}

// Handles 0 to 2 always name the standard handles and files take 3 and above, so a standard
// handle the program was started without can never be taken by a file: a write to it fails
// (EBADF), as on a POSIX system where it is held open on the null device, unusable. The mask
// names those missing, as the ones a POSIX system had to reserve.
int system_reserve_standard_handles() {
  int missing = 0;
  for (int handle = kStandardInput; handle <= kStandardError; ++handle) {
    HANDLE target = system_handle(handle);
    if (target == nullptr || target == INVALID_HANDLE_VALUE) missing |= 1 << handle;
  }
  return missing;
}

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
  wchar_t name[] = L"Global\\halvok-kx-00000000-0000000000000000";
  const unsigned long long numbers[2] = {info.dwVolumeSerialNumber,
                                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  wchar_t* digit = name + sizeof name / sizeof name[0] - 1;  // fills from the end, backwards
  for (int k = 1; k >= 0; --k) {
    unsigned long long value = numbers[k];
    for (int count = k == 0 ? 8 : 16; count > 0; --count, value >>= 4) *--digit = L"0123456789abcdef"[value & 15];
    --digit;  // the dash
  }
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
// file of several names (maybe in other folders too) is not held for this folder.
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
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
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

namespace {

// ---- signals: console control events, and the C library's SIGFPE and SIGABRT ----

SignalHandler handlers[kSignalCount] = {};  // the layer's handler of each
HANDLE main_thread = nullptr;               // the thread that catches the signals, the program's own
SRWLOCK one_event = SRWLOCK_INIT;           // console events are acted on one at a time
bool console_handler_set = false;           // on_console_event is installed

// A console event runs on a thread of its own. The program's thread is held still while the
// layer's handler runs, as a POSIX signal holds it, so the handler sees what a signal handler
// would: the handler ends the process when that thread sits in a console write that may never
// return, else it records the event for that thread to act on at its next line boundary.
void stop_waiting();

BOOL WINAPI on_console_event(DWORD event) {
  Signal signal;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = Signal::kInterrupt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = Signal::kTerminate; break;
    default: return FALSE;
  }
  SignalHandler handler = handlers[static_cast<int>(signal)];
  if (handler == nullptr) return FALSE;
  stop_waiting();
  AcquireSRWLockExclusive(&one_event);
  const bool held = main_thread != nullptr && SuspendThread(main_thread) != static_cast<DWORD>(-1);
  handler(signal, true, false);
  if (held) ResumeThread(main_thread);
  ReleaseSRWLockExclusive(&one_event);
  // Once this returns, the system ends the process of a closed console at once, before the
  // files are cut: wait for the program's thread to end it (the system allows some seconds).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

extern "C" void on_runtime_signal(int number) {
  const Signal signal = number == SIGFPE ? Signal::kFloatingPoint : Signal::kAbort;
  // The C library resets the handler before it calls it: set it again for the next one.
  std::signal(number, on_runtime_signal);
  if (SignalHandler handler = handlers[static_cast<int>(signal)]) handler(signal, false, false);
}

// Ctrl-C ignored by the parent stays ignored: the system keeps passing it over whatever
// handler is set, so the layer may set its own.
bool system_is_ignored(Signal) { return false; }

// Windows has the four signals alone: the others (hangup, quit, the users' and the timers')
// never arrive. Closing the console window, logging off and shutting down come as
// termination requests.
const char* system_description(Signal) { return nullptr; }

int system_catch_signal(Signal signal, SignalHandler handler) {
  if (signal != Signal::kInterrupt && signal != Signal::kTerminate && signal != Signal::kFloatingPoint &&
      signal != Signal::kAbort) {
    errno = EINVAL;
    return -1;
  }
  handlers[static_cast<int>(signal)] = handler;
  if (signal == Signal::kFloatingPoint || signal == Signal::kAbort) {
    return std::signal(signal == Signal::kFloatingPoint ? SIGFPE : SIGABRT, on_runtime_signal) == SIG_ERR ? -1 : 0;
  }
  if (main_thread == nullptr &&
      !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                       THREAD_SUSPEND_RESUME, FALSE, 0)) {
    main_thread = nullptr;
  }
  if (!console_handler_set) {
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) return fail_with_last_error();
    console_handler_set = true;
  }
  return 0;
}

// A write to a pipe nobody reads fails (ERROR_NO_DATA, EPIPE) without any signal.
void system_ignore_broken_pipe() {}

// There is no limit on file sizes that raises a signal: a write past what the disk takes fails.
void system_ignore_size_limit() {}

int system_at_exit(void (*function)()) { return std::atexit(function); }

void system_exit(int status) {
  wait_on_own_console();
  ExitProcess(static_cast<UINT>(status));
}

// ---- the console window of the program's own waits for a key press at the end ----

std::atomic<bool> own_console{false};  // started on a console no other process is on, and not yet waited
std::atomic<bool> stop_asked{false};   // a console event asked the run to stop: no wait
HANDLE stop_event = nullptr;           // set by a console event, ends a wait under way

void stop_waiting() {
  stop_asked = true;
  if (stop_event != nullptr) SetEvent(stop_event);
}

}  // namespace

int deliver_console_event(unsigned long event) { return on_console_event(event); }

void note_own_console() {
  DWORD processes[2];
  DWORD mode = 0;
  own_console = GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
                GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
  if (own_console) stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void wait_on_own_console() {
  if (!own_console.exchange(false) || stop_asked) return;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed during the run do not count; Ctrl-C arrives as a key press, not as an event.
  FlushConsoleInputBuffer(input);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  static const char kPrompt[] = "Press any key to close this window.\r\n";
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kPrompt, sizeof kPrompt - 1, &put, nullptr);
  HANDLE awaited[2] = {input, stop_event};
  const DWORD count = stop_event != nullptr ? 2 : 1;
  const ULONGLONG deadline = GetTickCount64() + kKeyWaitMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline || stop_asked) return;
    if (WaitForMultipleObjects(count, awaited, FALSE, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got)) return;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

const std::size_t kPipeChunk = 4096;

// The program's thread, held still while a console event is handled, goes on with its write after.
const bool kSignalsEndWrites = false;

const ProcessCalls kSystemProcess = {system_is_ignored,         system_catch_signal,      system_description,
                                     system_ignore_broken_pipe, system_ignore_size_limit, system_at_exit,
                                     system_exit};

ProcessCalls process = kSystemProcess;

}  // namespace records

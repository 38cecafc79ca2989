// The seam's calls on Windows for files and handles, through the Win32 API: open, read, write,
// seek, status, cut, close, the system's words for an error, and the standard handles
// (records/system/os_windows_shared.hpp tells how handles and errors are numbered).
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "records/system/os.hpp"
#include "records/system/os_windows_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

using win32::fail_with_last_error;
using win32::identify;
using win32::kHandleSlots;
using win32::kWideNameMax;
using win32::kWindowsError;
using win32::named_here;
using win32::stamp;
using win32::system_handle;
using win32::wide_name;

namespace {

constexpr DWORD kLargestTransfer = 1 << 30;  // bytes asked of one ReadFile or WriteFile

HANDLE opened[kHandleSlots];  // the file behind each handle above 2, null when free

// Which file an open handle is: its volume and its number there. A handle whose file the
// system cannot name gets an identity of its own that no other file has.
constexpr std::uint64_t kNoVolume = ~0ULL;  // the device of a pipe, a console or an unnamed file
std::uint64_t unnamed_files = 0;            // identities handed out so far to unnamed files

}  // namespace

namespace win32 {

HANDLE system_handle(int handle) {
  switch (handle) {
    case kStandardInput: return GetStdHandle(STD_INPUT_HANDLE);
    case kStandardOutput: return GetStdHandle(STD_OUTPUT_HANDLE);
    case kStandardError: return GetStdHandle(STD_ERROR_HANDLE);
    default: return handle > kStandardError && handle < kHandleSlots ? opened[handle] : nullptr;
  }
}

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

bool wide_name(const char* path, wchar_t (&wide)[kWideNameMax]) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWideNameMax) != 0) return true;
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    errno = ENAMETOOLONG;
  } else {
    fail_with_last_error();
  }
  return false;
}

void identify(HANDLE target, FileStatus* status) {
  FILE_ID_INFO id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandleEx(target, FileIdInfo, &id, sizeof id)) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    status->device = id.VolumeSerialNumber;
    status->inode = low ^ high;  // NTFS numbers fill the low half alone
  } else if (GetFileInformationByHandle(target, &info)) {
    status->device = info.dwVolumeSerialNumber;
    status->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  } else {
    status->device = kNoVolume;
    status->inode = ++unnamed_files;
    return;
  }
  if (status->device == 0) {
    wchar_t name[MAX_PATH];
    FileId here;
    if (const std::uint64_t volume = volume_key(target); volume != 0) {
      status->device = volume;
    } else if (found_here(target, &here, name)) {
      status->device = here.device;
    }
  }
}

namespace {

wchar_t final_here[kFinalPathMax];  // the final path of a file asked about
wchar_t final_folder[kFinalPathMax];  // the final path of the working folder, or a file's volume path

// The final path of `target` into `path`, its length without the final NUL; 0 when the system cannot tell.
DWORD final_path_of(HANDLE target, wchar_t (&path)[kFinalPathMax]) {
  const DWORD length = GetFinalPathNameByHandleW(target, path, kFinalPathMax, FILE_NAME_NORMALIZED);
  return length < kFinalPathMax ? length : 0;
}

bool same_ignoring_case(const wchar_t* a, int a_length, const wchar_t* b, int b_length) {
  return CompareStringOrdinal(a, a_length, b, b_length, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool named_here(HANDLE target, const wchar_t* name) {
  const DWORD length = final_path_of(target, final_here);
  if (length == 0) return true;
  HANDLE here = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (here == INVALID_HANDLE_VALUE) return true;
  DWORD folder_length = final_path_of(here, final_folder);
  CloseHandle(here);
  if (folder_length == 0) return true;
  if (final_folder[folder_length - 1] == L'\\') --folder_length;  // a drive's root
  const auto name_length = static_cast<DWORD>(wcslen(name));
  return length == folder_length + 1 + name_length && final_here[folder_length] == L'\\' &&
         same_ignoring_case(final_here, static_cast<int>(folder_length), final_folder, static_cast<int>(folder_length)) &&
         same_ignoring_case(final_here + folder_length + 1, static_cast<int>(name_length), name,
                            static_cast<int>(name_length));
}

// FNV-1a over the volume path's characters, letter case aside, with the top bit set: no serial number (32 bits) and
// no identity of an unnamed file (kNoVolume) is one.
std::uint64_t volume_key(HANDLE target) {
  if (final_path_of(target, final_here) == 0 || !GetVolumePathNameW(final_here, final_folder, kFinalPathMax)) return 0;
  std::size_t length = wcslen(final_folder);
  while (length > 1 && final_folder[length - 1] == L'\\') --length;  // told with a separator or without
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t k = 0; k < length; ++k) {
    const wchar_t c = final_folder[k] >= L'a' && final_folder[k] <= L'z' ? final_folder[k] - L'a' + L'A' : final_folder[k];
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ULL;
  }
  hash |= 1ULL << 63;
  return hash == kNoVolume ? hash - 1 : hash;
}

namespace {

bool searching_here = false;  // found_here is under way: the files it identifies are never searched for

// The number `target` has on its volume, as identify() tells it; false when the system cannot tell.
bool number_of(HANDLE target, std::uint64_t* inode) {
  FILE_ID_INFO id;
  if (!GetFileInformationByHandleEx(target, FileIdInfo, &id, sizeof id)) return false;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, id.FileId.Identifier, sizeof low);
  std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
  *inode = low ^ high;
  return true;
}

}  // namespace

// Wine gives a handle it made from a Unix file descriptor no name: neither its final path nor
// its volume's serial number, only the file's number (and its size and times). A file of another
// volume with that number, size and both times to the 100 ns is not met by chance.
bool found_here(HANDLE target, FileId* id, wchar_t (&name)[MAX_PATH]) {
  if (searching_here) return false;
  std::uint64_t inode = 0;
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!number_of(target, &inode) || !GetFileInformationByHandleEx(target, FileStandardInfo, &standard, sizeof standard) ||
      standard.Directory || !GetFileInformationByHandleEx(target, FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  WIN32_FIND_DATAW data;
  HANDLE listing = FindFirstFileExW(L"*", FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return false;
  searching_here = true;
  bool found = false;
  do {
    const std::int64_t size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                                        data.nFileSizeLow);
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        size != standard.EndOfFile.QuadPart || data.ftLastWriteTime.dwLowDateTime != basic.LastWriteTime.LowPart ||
        data.ftLastWriteTime.dwHighDateTime != static_cast<DWORD>(basic.LastWriteTime.HighPart)) {
      continue;
    }
    HANDLE file = CreateFileW(data.cFileName, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    std::uint64_t number = 0;
    FILE_BASIC_INFO times;
    if (number_of(file, &number) && number == inode &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) &&
        times.ChangeTime.QuadPart == basic.ChangeTime.QuadPart && named_here(file, data.cFileName)) {
      FileStatus status = {};
      identify(file, &status);
      *id = {status.device, status.inode};
      std::memcpy(name, data.cFileName, sizeof name);
      found = true;
    }
    CloseHandle(file);
  } while (!found && FindNextFileW(listing, &data));
  FindClose(listing);
  searching_here = false;
  return found;
}

void stamp(HANDLE target, FileStatus* status) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(target, FileBasicInfo, &basic, sizeof basic)) {
    status->modified = 0;
    status->changed = 0;
    return;
  }
  status->modified = basic.LastWriteTime.QuadPart;
  status->changed = basic.ChangeTime.QuadPart;
}

}  // namespace win32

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
  // A look opens a link itself, and then refuses it, as O_NOFOLLOW does; a link the system shows
  // as a plain file (a Unix one under Wine) too, by its final path.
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
  if (mode == OpenMode::kLook && (!GetFileInformationByHandle(file, &info) ||
                                  (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !named_here(file, wide))) {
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

int system_status(int handle, FileStatus* status) {
  HANDLE target = system_handle(handle);
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(target);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return fail_with_last_error();
  status->kind = FileKind::kOther;
  status->size = 0;
  status->device = kNoVolume;
  status->inode = ++unnamed_files;
  status->modified = 0;
  status->changed = 0;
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
    stamp(target, status);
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

// An open that asks for what `test` needs, and is closed at once: for writing (which another
// program's handle that shares only reading refuses, as do the read-only attribute and the file's
// rights), for adding a file to the folder, for removal (which the read-only attribute refuses
// too, when the removal is made). Nothing is written, created or removed, and no time changes.
int system_may_write(const char* path, WriteTest test) {
  wchar_t wide[kWideNameMax] = L".";
  if (test != WriteTest::kCreate && !wide_name(path, wide)) return -1;
  const DWORD access = test == WriteTest::kChange ? GENERIC_WRITE : test == WriteTest::kCreate ? FILE_ADD_FILE : DELETE;
  const DWORD flags = test == WriteTest::kCreate ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
  BY_HANDLE_FILE_INFORMATION info;
  const bool read_only = test == WriteTest::kRemove && GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  CloseHandle(file);
  if (read_only) {
    errno = EACCES;
    return -1;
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

const std::size_t kPipeChunk = 4096;

}  // namespace records

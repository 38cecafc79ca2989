// The seam's calls on Windows for the working folder: the names a file has there, the folder's
// listing, a name's own status and what it leads to, a rename, a removal.
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwchar>

#include "records/system/os.hpp"
#include "records/system/os_windows_shared.hpp"
#include "records/system/platform.hpp"

namespace records {

using win32::fail_with_last_error;
using win32::found_here;
using win32::identify;
using win32::kHandleSlots;
using win32::kWideNameMax;
using win32::named_here;
using win32::stamp;
using win32::system_handle;
using win32::wide_name;

// The file's one name in the working folder, from the final paths of both: the folder is not
// listed, but for a handle of no path (found_here). A file reached by several names (hard links)
// is found by its identity as it opens.
int system_names_of(int handle, char* names, std::size_t size) {
  wchar_t path[kWideNameMax];
  const DWORD length = GetFinalPathNameByHandleW(system_handle(handle), path, kWideNameMax, FILE_NAME_NORMALIZED);
  if (length == 0) {
    wchar_t here[MAX_PATH];
    FileId id;
    if (!found_here(system_handle(handle), &id, here)) return 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, here, -1, names, static_cast<int>(size), nullptr, nullptr);
    return bytes > 0 ? bytes : 0;
  }
  if (length >= kWideNameMax) return 0;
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

// The folder is listed through a handle of its own, GetFileInformationByHandleEx handing out a
// buffer of entries at a time (FileIdBothDirectoryInfo, the first call restarting the listing),
// one listing at a time. Each entry tells its file's number, so two names on one file are seen in
// the listing itself. What Wine 8.0 gives there (FileId is the Unix inode number of what the name
// reaches, as a stat of it tells):
//  - a plain file: its number, the one its open handle tells (FileIdInfo, nFileIndex);
//  - a hard link: the number of the file it is, the same as every other name of that file's;
//  - a Unix symbolic link: the number of its target, attributes of a plain file (a link to a
//    folder alone is shown a reparse point); only the final path of an open tells it apart;
//  - a dangling Unix symbolic link: no entry at all, as in every other listing Wine makes.
// The numbers of one listing are held against each other, never against a handle's identity.
constexpr int kListingHandle = kHandleSlots;  // the handle number of the listing, never a file's
HANDLE listed = INVALID_HANDLE_VALUE;         // the folder's handle while a listing is open
alignas(8) unsigned char entries[64 * 1024];  // the entries the last call gave
std::size_t next_entry = 0;                   // where in `entries` the next one begins
bool entries_left = false;                    // `entries` holds one not yet handed out

// Fills `entries` with the next of the folder's entries: 1, 0 after the last, or -1 with errno.
int fetch_entries(FILE_INFO_BY_HANDLE_CLASS which) {
  next_entry = 0;
  entries_left = false;
  if (!GetFileInformationByHandleEx(listed, which, entries, sizeof entries)) {
    return GetLastError() == ERROR_NO_MORE_FILES || GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : fail_with_last_error();
  }
  entries_left = true;
  return 1;
}

}  // namespace

int system_open_folder() {
  if (listed != INVALID_HANDLE_VALUE) {
    errno = EMFILE;
    return -1;
  }
  listed = CreateFileW(L".", FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (listed == INVALID_HANDLE_VALUE) return fail_with_last_error();
  if (fetch_entries(FileIdBothDirectoryRestartInfo) < 0) {
    const int error = errno;
    CloseHandle(listed);
    listed = INVALID_HANDLE_VALUE;
    errno = error;
    return -1;
  }
  return kListingHandle;
}

int system_next_name(int folder, FolderName* entry) {
  if (folder != kListingHandle || listed == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    if (!entries_left) {
      const int fetched = fetch_entries(FileIdBothDirectoryInfo);
      if (fetched <= 0) return fetched;
    }
    FILE_ID_BOTH_DIR_INFO found;  // the entry's fixed part, copied out: entries lie 8 bytes apart
    std::memcpy(&found, entries + next_entry, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
    const wchar_t* name = reinterpret_cast<const wchar_t*>(entries + next_entry + offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
    const int name_length = static_cast<int>(found.FileNameLength / sizeof(wchar_t));
    if (found.NextEntryOffset == 0) {
      entries_left = false;
    } else {
      next_entry += found.NextEntryOffset;
    }
    if ((name_length == 1 && name[0] == L'.') || (name_length == 2 && name[0] == L'.' && name[1] == L'.')) continue;
    const int length = name_length == 0 ? 0
                       : WideCharToMultiByte(CP_UTF8, 0, name, name_length, entry->name, static_cast<int>(kNameMax),
                                             nullptr, nullptr);
    if (length <= 0) continue;  // longer than kNameMax bytes in UTF-8
    entry->name[length] = '\0';
    entry->length = static_cast<std::size_t>(length);
    entry->kind_known = true;
    const auto number = static_cast<std::uint64_t>(found.FileId.QuadPart);
    entry->inode = number == ~std::uint64_t{0} ? 0 : number;  // all ones: a number that does not fit in 64 bits
    const DWORD attributes = found.FileAttributes;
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
  const HANDLE closing = listed;
  listed = INVALID_HANDLE_VALUE;
  entries_left = false;
  return closing == INVALID_HANDLE_VALUE || CloseHandle(closing) ? 0 : fail_with_last_error();
}

namespace win32 {

int status_of_named(HANDLE file, const wchar_t* name, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return fail_with_last_error();
  // A name whose final path is not its own leads elsewhere: a link, which Wine shows as a plain file.
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !named_here(file, name) ? FileKind::kOther
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                           : FileKind::kRegular;
  status->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identify(file, status);
  stamp(file, status);
  return 0;
}

}  // namespace win32

// The name itself, a link not followed: opened for its attributes alone, which needs no access
// to its bytes.
int system_name_status(const char* path, FileStatus* status) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  HANDLE file = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
  const int told = win32::status_of_named(file, wide, status);
  const int error = errno;
  CloseHandle(file);
  errno = error;
  return told;
}

// What a name leads to, every link followed: opened for its attributes alone.
int system_path_status(const char* path, FileStatus* status) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  HANDLE file = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
  BY_HANDLE_FILE_INFORMATION info;
  const bool told = GetFileInformationByHandle(file, &info) != 0;
  if (told) {
    status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kRegular;
    status->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identify(file, status);
    stamp(file, status);
  } else {
    fail_with_last_error();
  }
  const int error = errno;
  CloseHandle(file);
  errno = error;
  return told ? 0 : -1;
}

namespace {

// Whether the folder spells the name `name` so, letter case included.
bool spelled_so(const wchar_t* name) {
  WIN32_FIND_DATAW data;
  HANDLE one = FindFirstFileExW(name, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (one == INVALID_HANDLE_VALUE) return false;
  FindClose(one);
  return wcscmp(data.cFileName, name) == 0;
}

}  // namespace

// A name that differs from the file's own only in letter case is the file's new spelling. Wine
// takes such a rename for one onto the file's own name and does nothing: the name then passes
// through one of the program's own that holds the new spelling, which a run killed in between
// leaves, for the next to finish.
int system_rename(const char* from, const char* to) {
  wchar_t wide_from[kWideNameMax];
  wchar_t wide_to[kWideNameMax];
  if (!wide_name(from, wide_from) || !wide_name(to, wide_to)) return -1;
  if (!MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING)) return fail_with_last_error();
  if (_wcsicmp(wide_from, wide_to) != 0 || spelled_so(wide_to)) return 0;
  char passing[kNameMax + 1];
  wchar_t wide_passing[kWideNameMax];
  if (!renaming_name(to, passing) || !wide_name(passing, wide_passing)) return -1;
  if (!MoveFileExW(wide_from, wide_passing, 0)) return fail_with_last_error();
  if (MoveFileExW(wide_passing, wide_to, 0)) return 0;
  fail_with_last_error();
  MoveFileExW(wide_passing, wide_from, 0);  // back under its old name
  return -1;
}

// The Windows build follows no link itself: what a link holds is the file system's affair there.
std::ptrdiff_t system_link_target(const char*, char*, std::size_t) {
  errno = ENOSYS;
  return -1;
}


}  // namespace records

// The seam's calls on Windows for the working folder: the names a file has there, the folder's
// listing, a name's own status, a rename, a removal.
#include <windows.h>

#include <cerrno>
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
    entry->inode = 0;  // a search tells no file's number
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
// to its bytes. A name that reaches a file of another final path is a link, whatever its attributes.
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
  // A name whose final path is not its own leads elsewhere: a link, which Wine shows as a plain file.
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !named_here(file, wide) ? FileKind::kOther
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                           : FileKind::kRegular;
  status->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identify(file, status);
  stamp(file, status);
  CloseHandle(file);
  return 0;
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

int system_remove(const char* path) {
  wchar_t wide[kWideNameMax];
  if (!wide_name(path, wide)) return -1;
  return DeleteFileW(wide) ? 0 : fail_with_last_error();
}

}  // namespace records

// The program's entry on Windows: the wide command line in UTF-8, file names matched as Windows
// opens them, SetCurrentDirectoryW and the words for its failures, the Windows folder refused as
// the working directory, and the wait on a console of the program's own.
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>

#include "entry/main_os.hpp"
#include "records/bytes/ascii.hpp"
#include "records/system/os_windows.hpp"
#include "entry/windows_path.hpp"

namespace main_os {

namespace {

std::wstring wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

std::string narrow(const std::wstring& text, UINT code_page) {
  const int size =
      WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

void note_own_console() { records::note_own_console(); }

void wait_on_own_console() { records::wait_on_own_console(); }

// From the wide command line, so that a path outside the ANSI code page arrives whole (an
// unpaired surrogate, which no UTF-8 can carry, becomes U+FFFD).
std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> list;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return list;
  for (int k = 1; k < count; ++k) list.push_back(narrow(words[k], CP_UTF8));
  LocalFree(words);
  return list;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "C:name" is the name in a drive's working folder.
std::size_t drive_length(std::string_view path) { return path.size() >= 2 && path[1] == ':' ? 2 : 0; }

// HALVOK-KX.TXT, and halvok-kx.txt. or "halvok-kx.txt ", are the file a run opens as halvok-kx.txt.
bool same_file_name(std::string_view a, std::string_view b) {
  return records::same_ignoring_ascii_case(windows_path::name_as_opened(a), windows_path::name_as_opened(b));
}

bool names_a_stream(std::string_view path) { return windows_path::names_a_stream(path); }

bool fully_qualified(std::string_view path) { return windows_path::fully_qualified(path); }

// Started from a folder whose path is longer than it allows (260 characters), Windows (Wine as
// well) starts a program in the Windows folder, and nothing the program is given tells the
// folder it was started from: no variable, no argument. No dictionary belongs in the Windows
// folder or below it (System32, where an administrator's console starts, among them).
std::string unmeant_working_directory() {
  std::wstring here(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data());
  if (length >= here.size()) {
    here.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data());
  }
  wchar_t windows[MAX_PATH];
  const UINT windows_length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= here.size() || windows_length == 0 || windows_length >= MAX_PATH) {
    return "the working directory cannot be told";
  }
  here.resize(length);
  const std::string folder = narrow(here, CP_UTF8);
  const std::string windows_folder = narrow(std::wstring(windows, windows_length), CP_UTF8);
  if (!windows_path::within(folder, windows_folder)) return {};
  return "the working directory is " + folder +
         (windows_path::within(windows_folder, folder) ? ", the Windows folder" : ", inside the Windows folder") +
         ", where Windows starts a program when the folder it was started from is longer than it allows (260"
         " characters)";
}

Entered enter_folder(const std::string& path) {
  if (SetCurrentDirectoryW(wide(path).c_str())) return {true, false, {}};
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_DIRECTORY: return {false, true, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return {false, false, std::strerror(ENOENT)};
    case ERROR_ACCESS_DENIED: return {false, false, std::strerror(EACCES)};
    default: break;
  }
  char words[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), words, sizeof words, nullptr);
  while (length > 0 && (words[length - 1] == '\r' || words[length - 1] == '\n' || words[length - 1] == '.' ||
                        words[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return {false, false, "Windows error " + std::to_string(code)};
  return {false, false, std::string(words, length)};
}

}  // namespace main_os

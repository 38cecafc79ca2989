// The program's entry. "--help" (or "-h") and "--version" print their text and end without
// touching a file. One argument that names a folder, or a file named halvok-kx.txt, makes
// that folder the working directory, so a dictionary dropped on the program converts where it
// lies; any other argument, or more than one, is refused before anything is opened. The
// conversion runs in the working directory.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "halvok-kx.hpp"
#include "records/records.hpp"
#ifdef _WIN32
#include "records/os_windows.hpp"
#endif

namespace {

constexpr const char kHelp[] =
    "Usage: halvok-kx [FOLDER | PATH/halvok-kx.txt]\n"
    "  or:  halvok-kx --help | -h | --version\n"
    "Turn the dictionary halvok-kx.txt into a static web site.\n"
    "\n"
    "Reads halvok-kx.txt (a header line and 26404 entry lines in fixed columns) and\n"
    "writes beside it one page KEY.htm per character key, the index cindex.html and\n"
    "the scratch file filename.txt, all in one folder: the working directory, the\n"
    "FOLDER given, or the folder of the halvok-kx.txt given (as when the dictionary\n"
    "is dropped on the program); a missing halvok-kx.txt is created empty.\n"
    "Standard output shows how many entry lines are left to write.\n"
    "Any other argument, or more than one, is refused with status 2.\n"
#ifdef _WIN32
    "In a console window of its own (started by a double click or a drop), it asks\n"
    "for a key press at the end and waits for one, at most a minute.\n"
#endif
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the name and version and exit\n"
    "  --          what follows is the folder or path, even if it begins with '-'\n"
    "\n"
    "Exit status:\n"
    "  0  every file is complete\n"
    "  1  interrupted (Ctrl-C) or asked to terminate\n"
    "  2  a failure or a refused argument, described on standard error\n"
    "\n"
#ifdef _WIN32
    "Full manual: halvok-kx-manual.txt, beside halvok-kx.exe in its zip\n";
#else
    "Full manual: man halvok-kx\n";
#endif

constexpr const char kVersion[] =
    "halvok-kx " HALVOK_VERSION "\n"
    "Copyright (c) 2026 the halvok-kx authors\n"
    "License MIT: you may use, copy, change and pass it on.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kDictionary = "halvok-kx.txt";

// Writes `text` to standard output: 0, or after a failed write a diagnostic and the failure status.
int answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "halvok-kx: cannot write to standard output: %s\n", std::strerror(error));
  return records::kFailureStatus;
}

// How an attempt to make a folder the working directory ended.
struct Entered {
  bool done;           // it is the working directory now
  bool not_a_folder;   // the path names something that is not a folder
  std::string reason;  // the system's words for the failure
};

#ifdef _WIN32

// The path separators of Windows; "C:" before a name is a drive's working folder.
bool is_separator(char c) { return c == '/' || c == '\\'; }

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

// The arguments from the wide command line, in UTF-8, so that a path outside the ANSI code
// page arrives whole (an unpaired surrogate, which no UTF-8 can carry, becomes U+FFFD).
std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> list;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return list;
  for (int k = 1; k < count; ++k) list.push_back(narrow(words[k], CP_UTF8));
  LocalFree(words);
  return list;
}

// An argument as the console shows it: in its output code page.
std::string shown(const std::string& utf8) {
  const UINT code_page = GetConsoleOutputCP();
  return narrow(wide(utf8), code_page != 0 ? code_page : CP_ACP);
}

// Windows matches file names without regard to case: HALVOK-KX.TXT is the file the run opens.
bool is_dictionary_name(std::string_view name) {
  if (name.size() != kDictionary.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char c = name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
    if (c != kDictionary[k]) return false;
  }
  return true;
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

#else

bool is_separator(char c) { return c == '/'; }

std::vector<std::string> arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

std::string shown(const std::string& text) { return text; }

bool is_dictionary_name(std::string_view name) { return name == kDictionary; }

Entered enter_folder(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {true, false, {}};
  const int error = errno;
  return {false, error == ENOTDIR, std::strerror(error)};
}

#endif

// Refuses the command line: one line that says why and what the program takes.
int refuse(const std::string& why) {
  std::fprintf(stderr, "halvok-kx: %s; it takes a folder or a path to halvok-kx.txt, or no argument (see halvok-kx --help)\n",
               why.c_str());
  return records::kFailureStatus;
}

// Makes the folder `path` names the working directory: 0, or the refusal or failure status. A
// folder is entered whatever its name; a path that ends in halvok-kx.txt and is no folder names
// the dictionary, whose folder is entered.
int go_to(const std::string& path) {
  const Entered whole = enter_folder(path);
  if (whole.done) return 0;
  std::size_t name_start = path.size();
  while (name_start > 0 && !is_separator(path[name_start - 1])) --name_start;
#ifdef _WIN32
  if (name_start == 0 && path.size() >= 2 && path[1] == ':') name_start = 2;
#endif
  std::string folder = path;
  Entered entered = whole;
  if (is_dictionary_name(std::string_view(path).substr(name_start))) {
    folder = path.substr(0, name_start);  // the separator stays: "/" stays the root
    if (folder.empty()) return 0;          // the working directory's own halvok-kx.txt
    entered = enter_folder(folder);
  }
  if (entered.done) return 0;
  if (entered.not_a_folder) return refuse("'" + shown(path) + "' is neither a folder nor a file named halvok-kx.txt");
  std::fprintf(stderr, "halvok-kx: cannot enter the folder '%s': %s\n", shown(folder).c_str(), entered.reason.c_str());
  return records::kFailureStatus;
}

// The command line's answer, or the conversion's status.
int run_command_line(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  bool options_end = false;
  std::string unknown_option;
  for (const std::string& argument : args) {
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (!options_end && (argument == "--help" || argument == "-h")) {
      return answer(kHelp);
    } else if (!options_end && argument == "--version") {
      return answer(kVersion);
    } else if (!options_end && !argument.empty() && argument[0] == '-') {
      if (unknown_option.empty()) unknown_option = argument;
    } else {
      operands.push_back(argument);
    }
  }
  if (!unknown_option.empty()) return refuse("unknown option '" + shown(unknown_option) + "'");
  if (operands.size() > 1) return refuse("more than one argument");
  if (operands.size() == 1) {
    if (const int status = go_to(operands.front()); status != 0) return status;
  }
  return halvok::run();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  records::note_own_console();
#endif
  const int status = run_command_line(arguments(argc, argv));
#ifdef _WIN32
  records::wait_on_own_console();
#endif
  return status;
}

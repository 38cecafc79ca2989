// What the program's entry needs of the system it runs on: its arguments, how paths are split
// and file names matched, entering a folder, and whether the working directory can be the one
// meant. main_posix.cpp fills it, or in the Windows build main_windows.cpp. Every text is
// UTF-8: the arguments, the names in a refusal and the system's words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace main_os {

/// How an attempt to make a folder the working directory ended.
struct Entered {
  bool done;           // it is the working directory now
  bool not_a_folder;   // the path names something that is not a folder
  std::string reason;  // the system's words for the failure
};

/// Notes whether the console is the program's own (Windows); call once, first.
void note_own_console();

/// On a console of the program's own, waits for a key press, as records/system/os_windows.hpp says; else nothing.
void wait_on_own_console();

/// The arguments after the program's name; on Windows from the wide command line, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

/// Whether `c` separates the names in a path.
bool is_separator(char c);

/// Where the name begins in `path`, which holds no separator: 2 after a drive's "C:" on Windows, else 0.
std::size_t drive_length(std::string_view path);

/// Whether the system takes the file names `a` and `b` for one: on Windows ASCII letter case aside, and the
/// dots and blanks at their ends too.
bool same_file_name(std::string_view a, std::string_view b);

/// Whether `path` is read from a root alone, whatever the working directory: it begins with '/' on POSIX; on Windows
/// with a drive and a separator ("C:\"), or two separators (a share, "\\?\").
bool fully_qualified(std::string_view path);

/// Whether `path` names a stream of a file (Windows: a ':' past its drive), which is no folder and no file.
bool names_a_stream(std::string_view path);

/// Why a run with no folder given may not take the working directory for the one meant, or empty when it may:
/// on Windows, it is the Windows folder, where Windows starts a program whose own working directory it cannot
/// give (one longer than it allows), or it cannot be told.
std::string unmeant_working_directory();

/// Makes the folder `path` names the working directory.
Entered enter_folder(const std::string& path);

}  // namespace main_os

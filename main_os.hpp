// What the program's entry needs of the system it runs on: its arguments, the console's view of
// a text, how paths are split and file names matched, and entering a folder. main_posix.cpp
// fills it, or in the Windows build main_windows.cpp.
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

/// On a console of the program's own, waits for a key press, as records/os_windows.hpp says; else nothing.
void wait_on_own_console();

/// The arguments after the program's name; on Windows from the wide command line, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

/// An argument as the console shows it: on Windows in its output code page.
std::string shown(const std::string& text);

/// Whether `c` separates the names in a path.
bool is_separator(char c);

/// Where the name begins in `path`, which holds no separator: 2 after a drive's "C:" on Windows, else 0.
std::size_t drive_length(std::string_view path);

/// Whether the system takes the file names `a` and `b` for one: on Windows ASCII letter case aside.
bool same_file_name(std::string_view a, std::string_view b);

/// Makes the folder `path` names the working directory.
Entered enter_folder(const std::string& path);

}  // namespace main_os

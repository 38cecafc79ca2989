// The program's entry on POSIX systems: the arguments as they come, names matched byte for
// byte, chdir.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "entry/main_os.hpp"

namespace main_os {

void note_own_console() {}

void wait_on_own_console() {}

std::vector<std::string> arguments(int argc, char** argv) { return {argv + (argc > 0 ? 1 : 0), argv + argc}; }

bool is_separator(char c) { return c == '/'; }

std::size_t drive_length(std::string_view) { return 0; }

bool same_file_name(std::string_view a, std::string_view b) { return a == b; }

bool names_a_stream(std::string_view) { return false; }

bool fully_qualified(std::string_view path) { return !path.empty() && path.front() == '/'; }

// A process always starts in the working directory it was given.
std::string unmeant_working_directory() { return {}; }

Entered enter_folder(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return {true, false, {}};
  const int error = errno;
  return {false, error == ENOTDIR, std::strerror(error)};
}

}  // namespace main_os

/*
 * Judges paths by their characters alone, through views into the caller's text, so a returned view
 * lasts only as long as that text.
 */
#include "entry/windows_path.hpp"

#include "records/bytes/ascii.hpp"

namespace windows_path {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Stops at one character, so a lone "\" stays the root instead of becoming empty.
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

}  // namespace

// A name of dots and blanks alone, such as "..", comes back empty.
std::string_view name_as_opened(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

bool names_a_stream(std::string_view path) {
  std::size_t root = 0;
  // "\\?\" and "\\.\" before a drive pass the rest to the system as it is.
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      is_separator(path[3])) {
    root = 4;
  }
  // In "\\?\C:\a:b" root goes from 4 to 6, so the search passes the drive's colon and finds the
  // one at 8.
  if (path.size() >= root + 2 && is_letter(path[root]) && path[root + 1] == ':') root += 2;
  return path.find(':', root) != std::string_view::npos;
}

bool fully_qualified(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
  return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_separator(path[2]);
}

bool within(std::string_view path, std::string_view folder) {
  path = without_trailing_separators(path);
  folder = without_trailing_separators(folder);
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!records::same_ignoring_ascii_case(path.substr(0, folder.size()), folder)) return false;
  // The match must end at a name's end: "C:\Windows2" has '2' at index 10, so it is not within
  // "C:\Windows". The last test serves the folder "\", whose separator is already matched.
  return path.size() == folder.size() || is_separator(path[folder.size()]) || is_separator(folder.back());
}

}  // namespace windows_path

// How Windows reads a path given on the command line: plain code, no file touched. Windows
// drops the dots and blanks at the end of a path's last name (halvok-kx.txt. opens
// halvok-kx.txt), takes a name with a ':' past the drive for a stream of a file, and starts a
// program in its own folder when it cannot give it the working directory it was started from.
#pragma once

#include <string_view>

namespace windows_path {

/// The name `name` as Windows opens it: its trailing dots and blanks dropped.
std::string_view name_as_opened(std::string_view name);

/// Whether `path` names a stream of a file: it holds a ':' past its drive ("C:", "\\?\C:").
bool names_a_stream(std::string_view path);

/// Whether `path` is read from a root alone, whatever the working directory: a drive and a separator ("C:\",
/// "C:/"), or two separators first (a share, "\\?\", "\\.\"). ".", "name", "C:name" (the drive's own working
/// folder) and "\name" (the working directory's drive) are read against the working directory.
bool fully_qualified(std::string_view path);

/// Whether the folder `path` is `folder` or lies inside it, ASCII letter case aside ('\' or '/').
bool within(std::string_view path, std::string_view folder);

}  // namespace windows_path

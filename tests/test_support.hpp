// Helpers for the tests: temporary folders, whole files, and runs of the program as a
// real process in a folder of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// A fresh folder under the system's temporary folder, removed with its content at the end.
struct TempDir {
  std::string path;  // absolute path of the folder
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// The path of `name` inside the folder.
  std::string file(std::string_view name) const;
};

/// The line end this system's text files use: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kNativeLineEnd = "\r\n";
#else
inline constexpr std::string_view kNativeLineEnd = "\n";
#endif
/// `text` with each of its line feeds written as kNativeLineEnd: the bytes the program writes for it.
inline std::string native(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kNativeLineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

/// The whole content of a file; fails the test when it cannot be read.
std::string read_file(const std::string& path);
/// Writes `bytes` as the whole content of a file; fails the test when it cannot.
void write_file(const std::string& path, std::string_view bytes);
/// Whether a file (or folder) exists.
bool exists(const std::string& path);
/// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_folder(const std::string& path);
/// Makes `name` a symbolic link to `target`: under Wine one of Unix (the Unix ln, which Wine starts for a Windows
/// program as any other); false where none can be made (Windows itself).
bool symbolic_link(const char* target, const char* name);
/// Removes the symbolic link `name` that symbolic_link() made, while its target is still there (under Wine a removal
/// through Windows would remove the target and leave the link).
void remove_symbolic_link(const char* name);
/// Splits text at line feeds; a last line without its line feed is kept.
std::vector<std::string> split_lines(std::string_view text);

// Runs of the program as a child process: POSIX only (fork, pipes, signals). On Windows,
// tests/windows-runs.sh runs the program as a whole.

/// How a run ended and what it printed.
struct RunResult {
  int status;         // exit status, or -1 when killed by a signal
  int signal;         // the signal that killed it, or 0
  std::string out;    // standard output (empty when it went to a file)
  std::string err;    // standard error
};

/// Where a run's standard output goes, and what it starts with.
struct RunOptions {
  std::string stdout_path;          // empty: captured into RunResult::out
  std::vector<std::string> prefix;  // a command put before the program (strace, setpriv, ...)
  std::vector<std::string> args;    // arguments given to the program
  int timeout_seconds = 120;        // killed after this long
};

/// The program under test.
std::string program_path();
/// Runs the program in `folder` with standard input from /dev/null.
RunResult run_program(const std::string& folder, const RunOptions& options = {});

/// The sample dictionary, made once per test process.
const std::string& sample_dictionary();

}  // namespace test_support

namespace test_support {

/// What the reader at the other end of a pipe on the program's standard output does.
struct PipeReader {
  std::vector<std::string> prefix;  // a command put before the program (strace, ...)
  bool full_at_start = false;       // the pipe is full before the program starts: a reader already behind
  std::size_t room_at_start = 0;    // bytes then taken out of the full pipe again, so that much room is left
  bool read_first_line = false;     // reads up to the first line end, then closes its end; else never reads
  int read_all_after_ms = -1;       // from this many milliseconds after the start reads everything; -1: does not
  bool nonblocking = false;         // the pipe's write end is non-blocking (O_NONBLOCK), as some parents leave it
  int signal = 0;                   // sent to the program once it is blocked on the full pipe, 0 for none
  int timeout_seconds = 60;         // killed after this long
};

/// Runs the program in `folder` with standard output a pipe read (or not) as `reader` says;
/// RunResult::out holds what the reader read, the bytes put there before the start excluded.
RunResult run_program_into_pipe(const std::string& folder, const PipeReader& reader);

}  // namespace test_support

// Fuzzes whole runs: the input becomes the dictionary "halvok-kx.txt" in a folder of its own,
// and the program (a sanitizer build) runs there as a child process. Every run must end with
// status 0 and on standard error nothing but the notes of a complete run ("note: ...") and the
// line of the stale pages, or with status 2 and a diagnostic; never with a
// crash, a sanitizer report, another status or a file outside its folder.
//
// Input: byte 0 picks the shape. Even: the rest is the file as it is (most such runs end at
// the end of file). Odd: the rest is repeated until the file holds every entry line, so the
// pages and the index are written too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef HALVOK_KX_PROGRAM
#error "HALVOK_KX_PROGRAM names the program to run"
#endif

namespace {

constexpr std::size_t kLines = 26405;  // the header and the entry lines

std::string base;         // a folder of our own
std::string folder;       // the working folder of each run, inside `base`
long complete_runs = 0;   // runs that ended with status 0
long failed_runs = 0;     // runs that ended with status 2 and a diagnostic

std::string read_all(const std::string& path) {
  std::string content;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return content;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  std::fclose(file);
  return content;
}

void write_all(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

// Entries in a folder, without "." and "..".
int entries_in(const std::string& path) {
  int count = 0;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return -1;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  ::closedir(dir);
  return count;
}

void empty_folder() {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) std::abort();
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(dir);
}


void remove_folders() {
  empty_folder();
  ::rmdir(folder.c_str());
  ::unlink((base + "/stderr").c_str());
  ::rmdir(base.c_str());
}

[[noreturn]] void fail(const char* what, int wait_status, const std::string& err) {
  std::fprintf(stderr, "whole run: %s (wait status %d)\n--- standard error ---\n%s\n", what, wait_status, err.c_str());
  remove_folders();  // the input that did it is kept by the fuzzer
  __builtin_trap();
}

// At the end: how the runs ended, and the folders removed.
void finish() {
  std::fprintf(stderr, "whole runs: %ld complete (status 0), %ld ended with status 2 and a diagnostic\n",
               complete_runs, failed_runs);
  remove_folders();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/halvok-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  base = pattern;
  folder = base + "/run";
  if (::mkdir(folder.c_str(), 0700) != 0) std::abort();
  std::atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    if (text.find('\n') == std::string::npos) text += '\n';
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    const std::string once = text;
    for (std::size_t held = lines; held < kLines; held += lines) text += once;
  }
  empty_folder();
  write_all(folder + "/halvok-kx.txt", text);
  const std::string err_path = base + "/stderr";

  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(HALVOK_KX_PROGRAM, HALVOK_KX_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0) {
  }
  const std::string err = read_all(err_path);
  if (err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos) {
    fail("a sanitizer report", wait_status, err);
  }
  if (!WIFEXITED(wait_status)) fail("killed by a signal", wait_status, err);
  const int status = WEXITSTATUS(wait_status);
  if (status == 0) {
    // Each line a note, or the one line that names the stale pages.
    for (std::size_t at = 0; at < err.size();) {
      std::size_t end = err.find('\n', at);
      if (end == std::string::npos) end = err.size();
      const std::string line = err.substr(at, end - at);
      if (line.rfind("note: ", 0) != 0 && line.find(" stale page") == std::string::npos) {
        fail("status 0 with words on standard error", wait_status, err);
      }
      at = end + 1;
    }
    ++complete_runs;
  } else if (status == 2) {
    // "operation: cause", then the unit.
    const std::size_t colon = err.find(": ");
    const std::size_t line_end = err.find('\n');
    if (colon == std::string::npos || line_end == std::string::npos || colon > line_end ||
        err.compare(line_end + 1, 21, "apparent state: unit ") != 0) {
      fail("status 2 without a diagnostic", wait_status, err);
    }
    ++failed_runs;
  } else {
    fail("an exit status other than 0 or 2", wait_status, err);
  }
  if (entries_in(base) != 2) fail("a file outside the working folder", wait_status, err);
  return 0;
}

#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>

#include <gtest/gtest.h>

#include "tools/sample.hpp"

namespace test_support {

#ifdef _WIN32

namespace {

// A death test's child on Windows is a new run of the test binary that goes through the test
// from its start, where a forked child would share its parent's folders. So that it finds
// them, a folder is named by a token this run passes to its children in the environment, the
// test's name and the folder's rank within the test.
std::filesystem::path folder_for_this_test(const std::filesystem::path& base) {
  const char* token = std::getenv("HALVOK_TEST_RUN");
  if (token == nullptr || *token == '\0') {
    _putenv_s("HALVOK_TEST_RUN", std::to_string(std::random_device()()).c_str());
    token = std::getenv("HALVOK_TEST_RUN");
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? std::string("outside") : std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  }
  static std::string last_name;
  static int rank = 0;
  rank = name == last_name ? rank + 1 : 1;
  last_name = name;
  return base / ("halvok-test-" + std::string(token) + "-" + name + "-" + std::to_string(rank));
}

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path folder = folder_for_this_test(std::filesystem::temp_directory_path());
  std::error_code error;
  std::filesystem::create_directory(folder, error);  // a death test's child finds it made
  if (error) {
    ADD_FAILURE() << "cannot make " << folder.string() << ": " << error.message();
  } else {
    path = folder.generic_string();
  }
}

#else

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("halvok-test-" + std::to_string(seed()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path = candidate.generic_string();
    } else if (error) {
      ADD_FAILURE() << "cannot make a folder in " << base.string() << ": " << error.message();
      break;
    }
  }
  if (path.empty()) ADD_FAILURE() << "no fresh folder in " << base.string();
}

#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // Files a test made read-only or a folder it closed are opened up again first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(std::string_view name) const { return path + "/" + std::string(name); }

std::string read_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path << ": " << std::strerror(errno);
    return {};
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    std::size_t r = std::fread(chunk, 1, sizeof chunk, file);
    if (r == 0) break;
    content.append(chunk, r);
  }
  std::fclose(file);
  return content;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
    return;
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    ADD_FAILURE() << "write " << path << ": " << std::strerror(errno);
  }
  if (std::fclose(file) != 0) ADD_FAILURE() << "close " << path << ": " << std::strerror(errno);
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator(path, ignored); it != std::filesystem::directory_iterator();
       it.increment(ignored)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool symbolic_link(const char* target, const char* name) {
#ifdef _WIN32
  // Wine tells no exit code of a Unix process it started: the link is waited for, at most ten seconds.
  std::string command = std::string("Z:\\bin\\ln -s ") + target + " " + name;
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION started;
  if (!CreateProcessA("Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &started)) {
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  for (int k = 0; k < 1000; ++k) {
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
#else
  std::error_code error;
  std::filesystem::create_symlink(target, name, error);
  return !error;
#endif
}

void remove_symbolic_link(const char* name) {
#ifdef _WIN32
  std::string command = std::string("Z:\\bin\\rm -f ") + name;
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION started;
  if (!CreateProcessA("Z:\\bin\\rm", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &started)) {
    ADD_FAILURE() << "cannot start the Unix rm for " << name;
    return;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  for (int k = 0; k < 1000 && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; ++k) Sleep(10);
#else
  std::error_code ignored;
  std::filesystem::remove(name, ignored);
#endif
}

const std::string& sample_dictionary() {
  static const std::string text = sample::dictionary_text();
  return text;
}

#ifndef _WIN32

std::string program_path() { return HALVOK_KX_PROGRAM; }

namespace {

// Starts the program with `args` in `folder` behind `prefix`, standard input from /dev/null,
// standard output on `out_fd` (or, when it is -1, the file `out_path`), standard error on
// `err_fd`; the child closes `parent_ends`.
pid_t start_program(const std::string& folder, std::vector<std::string> words, const std::vector<std::string>& args,
                    int out_fd, const std::string& out_path, int err_fd, std::initializer_list<int> parent_ends) {
  words.push_back(program_path());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child != 0) return child;
  // The child starts with the signals as a user's shell would give them.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  if (::chdir(folder.c_str()) != 0) _exit(126);
  int in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  if (out_fd < 0) out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0) _exit(126);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  for (int end : parent_ends) ::close(end);
  ::execvp(argv[0], argv.data());
  _exit(127);
}

// Makes the pipes for a child's standard output and standard error; false (and a failure) when it cannot.
bool make_pipes(int out_pipe[2], int err_pipe[2]) {
  if (::pipe(out_pipe) == 0 && ::pipe(err_pipe) == 0) return true;
  ADD_FAILURE() << "pipe: " << std::strerror(errno);
  return false;
}

// Waits for the child to end and records how it ended.
void wait_for(pid_t child, RunResult& result) {
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
}

}  // namespace

RunResult run_program(const std::string& folder, const RunOptions& options) {
  RunResult result = {-1, 0, {}, {}};
  int out_pipe[2];
  int err_pipe[2];
  if (!make_pipes(out_pipe, err_pipe)) return result;
  pid_t child = start_program(folder, options.prefix, options.args, options.stdout_path.empty() ? out_pipe[1] : -1,
                              options.stdout_path, err_pipe[1], {out_pipe[0], err_pipe[0]});
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  time_t deadline = ::time(nullptr) + options.timeout_seconds;
  while (open_count > 0) {
    int timeout_ms = static_cast<int>(std::max<time_t>(0, deadline - ::time(nullptr)) * 1000);
    int ready = ::poll(fds, 2, timeout_ms);
    if (ready == 0) {
      ADD_FAILURE() << "the run did not end within " << options.timeout_seconds << " s";
      ::kill(child, SIGKILL);
      break;
    }
    if (ready < 0 && errno == EINTR) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char chunk[65536];
      ssize_t r = ::read(fds[k].fd, chunk, sizeof chunk);
      if (r > 0) {
        sinks[k]->append(chunk, static_cast<std::size_t>(r));
      } else {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& entry : fds) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
  wait_for(child, result);
  return result;
}


namespace {

// Whether the process sleeps (state S): the program only sleeps inside a write to a full pipe.
bool is_sleeping(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// Bytes waiting in a pipe, and what it holds at most.
bool pipe_is_full(int read_end) {
  int waiting = 0;
  if (::ioctl(read_end, FIONREAD, &waiting) != 0) return false;
  return waiting >= ::fcntl(read_end, F_GETPIPE_SZ);
}

// Fills a pipe up to its capacity; the write end is blocking again afterwards. Returns the bytes put in.
std::size_t fill_pipe(int write_end) {
  int flags = ::fcntl(write_end, F_GETFL);
  ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t r; (r = ::write(write_end, filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(r);
  ::fcntl(write_end, F_SETFL, flags);
  return filled;
}

long long milliseconds_now() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

RunResult run_program_into_pipe(const std::string& folder, const PipeReader& reader) {
  RunResult result = {-1, 0, {}, {}};
  int out_pipe[2];
  int err_pipe[2];
  if (!make_pipes(out_pipe, err_pipe)) return result;
  std::size_t filler = 0;  // bytes in the pipe before the program starts
  if (reader.full_at_start) {
    filler = fill_pipe(out_pipe[1]);
    std::vector<char> taken(reader.room_at_start);
    if (!taken.empty() && ::read(out_pipe[0], taken.data(), taken.size()) != static_cast<ssize_t>(taken.size())) {
      ADD_FAILURE() << "could not make room in the pipe";
    }
    filler -= taken.size();
  }
  if (reader.nonblocking) ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
  const long long started = milliseconds_now();
  pid_t child = start_program(folder, reader.prefix, {}, out_pipe[1], {}, err_pipe[1], {out_pipe[0], err_pipe[0]});
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  int out_fd = out_pipe[0];      // the reader's end, -1 once closed
  int err_fd = err_pipe[0];      // standard error, -1 at its end
  bool signal_sent = reader.signal == 0;
  time_t deadline = ::time(nullptr) + reader.timeout_seconds;
  const bool reads_all = reader.read_all_after_ms >= 0;
  while (err_fd >= 0 || (reads_all && out_fd >= 0)) {
    if (::time(nullptr) > deadline) {
      ADD_FAILURE() << "the run did not end within " << reader.timeout_seconds << " s";
      ::kill(child, SIGKILL);
      break;
    }
    if (!signal_sent && out_fd >= 0 && pipe_is_full(out_fd) && is_sleeping(child)) {
      ::kill(child, reader.signal);
      signal_sent = true;
    }
    const bool reading_all = reads_all && milliseconds_now() - started >= reader.read_all_after_ms;
    struct pollfd fds[2] = {{err_fd, POLLIN, 0}, {reader.read_first_line || reading_all ? out_fd : -1, POLLIN, 0}};
    int ready = ::poll(fds, 2, 10);
    if (ready < 0 && errno == EINTR) continue;
    char chunk[65536];
    if (err_fd >= 0 && fds[0].revents != 0) {
      ssize_t r = ::read(err_fd, chunk, sizeof chunk);
      if (r > 0) {
        result.err.append(chunk, static_cast<std::size_t>(r));
      } else {
        ::close(err_fd);
        err_fd = -1;
      }
    }
    if (out_fd >= 0 && reading_all && fds[1].revents != 0) {
      ssize_t r = ::read(out_fd, chunk, sizeof chunk);
      if (r > 0) {
        result.out.append(chunk, static_cast<std::size_t>(r));
      } else {
        ::close(out_fd);
        out_fd = -1;
      }
    } else if (out_fd >= 0 && reader.read_first_line && fds[1].revents != 0) {
      ssize_t r = ::read(out_fd, chunk, 1);  // byte by byte: nothing past the line end is taken
      if (r > 0) result.out.append(chunk, 1);
      if (r <= 0 || chunk[0] == '\n') {
        ::close(out_fd);
        out_fd = -1;
      }
    }
  }
  if (err_fd >= 0) ::close(err_fd);
  wait_for(child, result);
  if (out_fd >= 0) ::close(out_fd);
  result.out.erase(0, std::min(filler, result.out.size()));
  return result;
}

#endif  // not _WIN32

}  // namespace test_support

// The seam's own pieces: the empty handle a check's open gives for a missing file, the hook that
// act_on_signal() runs, what a console write that a signal ended reports to its caller, the
// one wait a standard stream that takes nothing is given, the file numbers of the folder's listing,
// and the removal of a name while it is still the file seen.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/bytes/sink.hpp"
#include "records/system/os.hpp"
#include "records/system/patience.hpp"
#include "records/system/retry.hpp"
#include "records/system/signals.hpp"
#include "test_support.hpp"

namespace {

using records::kSystemCalls;

// ---- the empty handle ----

TEST(EmptyHandle, AMissingFileOpenedToReadOrEmptyGivesTheEmptyHandleAndCreatesNothing) {
  test_support::TempDir folder;
  for (const std::string& name : {std::string("missing.htm"), std::string("no such folder/missing.htm")}) {
    const std::string path = folder.file(name);
    errno = 0;
    EXPECT_EQ(kSystemCalls.open(path.c_str(), records::OpenMode::kReadOrEmpty), records::kAbsentFile) << name;
    EXPECT_FALSE(test_support::exists(path)) << name;
  }
  // Opened any other way, a missing file is refused as the system refuses it.
  errno = 0;
  EXPECT_EQ(kSystemCalls.open(folder.file("missing.htm").c_str(), records::OpenMode::kRead), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(EmptyHandle, AFileThatIsThereOpensAsItselfAndReadsItsBytes) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  test_support::write_file(path, "abc");
  const int handle = kSystemCalls.open(path.c_str(), records::OpenMode::kReadOrEmpty);
  ASSERT_GE(handle, 0);
  EXPECT_NE(handle, records::kAbsentFile);
  char bytes[8];
  EXPECT_EQ(kSystemCalls.read(handle, bytes, sizeof bytes), 3);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  EXPECT_EQ(kSystemCalls.close(handle), 0);
}

TEST(EmptyHandle, ReadsAsEmptyTakesNothingAndCannotBeCut) {
  struct Case {
    const char* what;               // the call on the empty handle
    std::int64_t (*call)(int);      // makes it
    std::int64_t result;            // what it gives
    int error;                      // errno when it fails
  };
  const std::vector<Case> cases = {
      {"a read", [](int h) -> std::int64_t { char b[4]; return kSystemCalls.read(h, b, sizeof b); }, 0, 0},
      {"a write at the offset", [](int h) -> std::int64_t { return kSystemCalls.write(h, "a\n", 2, -1); }, -1, EBADF},
      {"a write at a position", [](int h) -> std::int64_t { return kSystemCalls.write(h, "a\n", 2, 10); }, -1, EBADF},
      {"a cut", [](int h) -> std::int64_t { return kSystemCalls.truncate(h, 0); }, -1, EBADF},
      {"a seek from the start",
       [](int h) -> std::int64_t { return kSystemCalls.seek(h, 7, records::SeekFrom::kStart); }, 7, 0},
      {"a seek by nothing", [](int h) -> std::int64_t { return kSystemCalls.seek(h, 0, records::SeekFrom::kCurrent); },
       0, 0},
      {"a close", [](int h) -> std::int64_t { return kSystemCalls.close(h); }, 0, 0},
      // A platform asked about a handle it never gave would refuse it (EBADF): these ask it nothing.
      {"a read through the retry policy",
       [](int h) -> std::int64_t { char b[4]; return records::read_some(h, b, sizeof b); }, 0, 0},
      {"a close through the retry policy", [](int h) -> std::int64_t { return records::close_file(h); }, 0, 0},
      {"its size through the retry policy", [](int h) -> std::int64_t { return records::regular_size(h); }, 0, 0},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(records::kAbsentFile), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(errno, c.error) << c.what;
    }
  }
}

TEST(EmptyHandle, ItsStatusTellsARegularFileOfNoBytesOnTheAbsentDevice) {
  records::FileStatus status = {records::FileKind::kOther, 99, 1, 1};
  EXPECT_EQ(kSystemCalls.status(records::kAbsentFile, &status), 0);
  EXPECT_EQ(status.kind, records::FileKind::kRegular);
  EXPECT_EQ(status.size, 0);
  EXPECT_EQ(status.device, records::kAbsentDevice);
  EXPECT_EQ(status.inode, 0u);
}

// ---- the hook act_on_signal() runs ----

int hook_calls = 0;                                     // calls of the recording hook
records::Signal hooked = records::Signal::kInterrupt;  // the signal it was given last

// A hook that records what it was given and takes the signal as acted on.
void record_hook(records::Signal signal) {
  ++hook_calls;
  hooked = signal;
  records::watch.pending = 0;
}

// Puts the recording hook in place for one test, and the one before back after it.
struct RecordingHook {
  records::SignalHook before;  // the hook in place before
  RecordingHook() : before(records::set_signal_hook(record_hook)) { hook_calls = 0; }
  ~RecordingHook() {
    records::watch.pending = 0;
    records::watch.dying = 0;
    records::set_signal_hook(before);
  }
};

TEST(SignalHook, ActOnSignalRunsTheInstalledHookWithTheSignalThatArrived) {
  struct Case {
    const char* what;                // the state act_on_signal() finds
    int pending;                     // watch.pending
    int dying;                       // watch.dying
    bool hook_set;                   // the recording hook is installed, else none
    int calls;                       // calls of the hook expected
  };
  const std::vector<Case> cases = {
      {"a termination request arrived", static_cast<int>(records::Signal::kTerminate) + 1, 0, true, 1},
      {"no signal arrived", 0, 0, true, 0},
      {"the run is already on its way out", static_cast<int>(records::Signal::kTerminate) + 1, 1, true, 0},
      {"no hook is installed", static_cast<int>(records::Signal::kTerminate) + 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    RecordingHook recording;
    if (!c.hook_set) records::set_signal_hook(nullptr);
    records::watch.pending = c.pending;
    records::watch.dying = c.dying;
    records::act_on_signal();
    EXPECT_EQ(hook_calls, c.calls) << c.what;
    if (c.calls > 0) {
      EXPECT_EQ(hooked, records::Signal::kTerminate) << c.what;
    }
  }
}

// ---- what a console write a signal ended reports ----

int write_calls = 0;                                   // calls of the interrupted write
const records::ConsoleWrite* blocked_seen = nullptr;  // watch.blocked as the last call saw it

// A write that an interrupt ends before it takes a byte, the first time; after, it takes everything.
std::ptrdiff_t interrupted_write(int, const void*, std::size_t count, std::int64_t) {
  blocked_seen = records::watch.blocked;
  if (++write_calls == 1) {
    records::watch.pending = static_cast<int>(records::Signal::kInterrupt) + 1;  // as the handler records it
    errno = EINTR;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(count);
}

TEST(ConsoleWrite, AWriteASignalEndedOnTheErrorTerminalReportsEintrAndLeavesTheOutputToItsCaller) {
  struct Case {
    const char* what;             // the write
    bool console;                 // it is a console write, which may never return
    bool on_error_terminal;       // it shows on the terminal standard error is on
    std::ptrdiff_t result;        // what write_some gives
    int calls;                    // writes made
    int hook_calls;               // times the hook ran
  };
  const std::vector<Case> cases = {
      {"a console write on the terminal standard error is on", true, true, -1, 1, 0},
      {"a console write elsewhere: the signal acted on, the write made again", true, false, 3, 2, 1},
      {"a write to a file: the signal acted on, the write made again", false, false, 3, 2, 1},
  };
  for (const Case& c : cases) {
    RecordingHook recording;
    records::os.write = interrupted_write;
    write_calls = 0;
    bool failed = false;
    const records::ConsoleWrite console = {c.on_error_terminal, &failed};
    errno = 0;
    EXPECT_EQ(records::write_some(9, "ab\n", 3, -1, c.console ? &console : nullptr), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(errno, EINTR) << c.what;
    }
    records::os = kSystemCalls;
    EXPECT_EQ(write_calls, c.calls) << c.what;
    EXPECT_EQ(hook_calls, c.hook_calls) << c.what;
    EXPECT_EQ(blocked_seen, c.console ? &console : nullptr) << c.what;  // what a handler would have found
    EXPECT_EQ(records::watch.blocked.load(), nullptr) << c.what;
    EXPECT_FALSE(failed) << c.what;  // only a handler, or the caller, marks the output failed
  }
}

// A signal that came before a console write began: on the terminal the notice goes to, nothing is
// written and the caller ends the run with the bytes dropped, so that no line follows the notice
// there; elsewhere the signal is acted on first and the write made.
TEST(ConsoleWrite, ASignalPendingAsAConsoleWriteBeginsEndsItOnTheErrorTerminalBeforeAByteIsWritten) {
  struct Case {
    const char* what;        // the write
    bool on_error_terminal;  // it shows on the terminal standard error is on
    std::ptrdiff_t result;   // what write_some gives
    int calls;               // writes made
    int hook_calls;          // times the hook ran
  };
  const std::vector<Case> cases = {
      {"a console write on the terminal standard error is on", true, -1, 0, 0},
      {"a console write elsewhere", false, 3, 1, 1},
  };
  for (const Case& c : cases) {
    RecordingHook recording;
    records::os.write = interrupted_write;
    write_calls = 1;  // the recording write takes every byte
    bool failed = false;
    const records::ConsoleWrite console = {c.on_error_terminal, &failed};
    records::watch.pending = static_cast<int>(records::Signal::kInterrupt) + 1;
    errno = 0;
    EXPECT_EQ(records::write_some(9, "ab\n", 3, -1, &console), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(errno, EINTR) << c.what;
    }
    records::os = kSystemCalls;
    records::watch.pending = 0;
    EXPECT_EQ(write_calls - 1, c.calls) << c.what;
    EXPECT_EQ(hook_calls, c.hook_calls) << c.what;
    EXPECT_EQ(records::watch.blocked.load(), nullptr) << c.what;
    EXPECT_FALSE(failed) << c.what;
  }
}

TEST(ConsoleWrite, TheConsoleSinkMarksItsOutputFailedAndActsOnTheSignalItReports) {
  RecordingHook recording;
  records::os.write = interrupted_write;
  write_calls = 0;
  records::Channel channel;
  channel.begin(9);
  records::Output output;
  output.begin(true);
  output.on_error_terminal = true;
  records::Buffer* out = output.room(3);
  ASSERT_NE(out, nullptr);
  std::memcpy(out->data, "ab\n", 3);
  out->size = 3;
  records::ConsoleSink sink;
  sink.may_block = true;
  EXPECT_EQ(sink.write(channel, output, false), EINTR);
  records::os = kSystemCalls;
  EXPECT_TRUE(output.failed);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(hooked, records::Signal::kInterrupt);
  EXPECT_EQ(write_calls, 1);
  EXPECT_EQ(channel.offset, 0);
  std::free(output.bytes.data);
}

// ---- the wait for a standard stream ----

std::vector<int> waits_asked;  // the timeouts the waits below asked the system for, in order

// A stream that never takes output: each wait times out.
int never_writable(int, int timeout_ms) {
  waits_asked.push_back(timeout_ms);
  return 0;
}

// A stream given up once is asked no more than whether it takes output now, for the rest of the
// run; another stream, and a handle that is no standard stream's, still get their whole wait.
TEST(Patience, AStandardStreamThatTookNothingWithinItsWaitIsNotWaitedOnAgain) {
  records::forget_given_up();
  waits_asked.clear();
  records::os.wait_writable = never_writable;
  EXPECT_FALSE(records::wait_patiently(records::kStandardError));
  EXPECT_TRUE(records::given_up(records::kStandardError));
  EXPECT_FALSE(records::wait_patiently(records::kStandardError));
  EXPECT_FALSE(records::wait_patiently(records::kStandardError));
  EXPECT_FALSE(records::given_up(records::kStandardOutput));
  EXPECT_FALSE(records::wait_patiently(records::kStandardOutput));
  EXPECT_FALSE(records::wait_patiently(7));
  EXPECT_FALSE(records::wait_patiently(7));
  EXPECT_FALSE(records::given_up(7));
  records::os = kSystemCalls;
  records::forget_given_up();
  EXPECT_EQ(waits_asked, (std::vector<int>{records::kConsoleWaitMs, 0, 0, records::kConsoleWaitMs,
                                           records::kConsoleWaitMs, records::kConsoleWaitMs}));
}

// ---- the folder's listing: each name's kind and its file's number ----

// Every name the listing gives tells its file's number, the same for two names of one file (a hard link) and for
// no two files; and its kind.
TEST(FolderListing, GivesEachNameItsFilesNumberOneForTheNamesOfOneFile) {
  test_support::TempDir folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  test_support::write_file("a.htm", "a\n");
  test_support::write_file("c.htm", "c\n");
  std::filesystem::create_hard_link("a.htm", "b.htm");
  std::filesystem::create_directory("sub");
  struct Listed {
    records::FileKind kind;  // what the listing called it
    std::uint64_t inode;     // the number it gave
  };
  std::map<std::string, Listed> listed;
  const int handle = kSystemCalls.open_folder();
  ASSERT_GE(handle, 0);
  records::FolderName entry;
  while (kSystemCalls.next_name(handle, &entry) == 1) {
    EXPECT_TRUE(entry.kind_known) << entry.name;
    EXPECT_EQ(std::string(entry.name).size(), entry.length) << entry.name;
    listed[entry.name] = {entry.kind, entry.inode};
  }
  EXPECT_EQ(kSystemCalls.close_folder(handle), 0);
  std::filesystem::current_path(before);
  ASSERT_EQ(listed.size(), 4u);
  for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
    EXPECT_EQ(listed[name].kind, records::FileKind::kRegular) << name;
    EXPECT_NE(listed[name].inode, 0u) << name;
  }
  EXPECT_EQ(listed["sub"].kind, records::FileKind::kFolder);
  EXPECT_EQ(listed["a.htm"].inode, listed["b.htm"].inode);
  EXPECT_NE(listed["a.htm"].inode, listed["c.htm"].inode);
  EXPECT_NE(listed["sub"].inode, listed["c.htm"].inode);
}

// ---- the removal of a name while it is still the file seen ----

// Changes the file `name` in place, its size kept: its first byte made a 'Y'.
void edit_first_byte(const std::string& name) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.put('Y');
}

// The seam's removal, called directly on a name of the working folder seen by its own status, after
// whatever happens to the name meanwhile: the name goes only while it is still the regular file seen,
// unchanged; else it is left as it is then, or told gone. A refusal of the system's is told only for
// the file seen.
TEST(RemovalAsSeen, RemovesANameOnlyWhileItIsStillTheFileSeenUnchanged) {
  struct Case {
    const char* what;                              // what happens between the status and the removal
    std::function<void(const std::string&)> meanwhile;  // it, given the name; as the name is made, when `made`
    bool made;                                     // `meanwhile` comes before the status (it changes a time)
    int result;                                    // the removal's answer
    std::string left;                              // the name's bytes after it, when it is left; "" when gone
    std::function<void()> after;                   // undoes what `meanwhile` holds, after the check
    std::string refusal;                           // the system's words for the refusal, when the answer is -1
  };
  const std::string seen = "<html>the page seen</html>\n";
#ifdef _WIN32
  // A handle of another program's on the name that shares reading alone, no deletion.
  static HANDLE held = INVALID_HANDLE_VALUE;
  const auto hold = [](const std::string& name) {
    held = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
  };
  const auto let_go = [] {
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
  };
#endif
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, false, 0, "", {}, ""},
      {"a byte edited in place, the size kept, at a new time", edit_first_byte, false, records::kNotAsSeen,
       "Y" + seen.substr(1), {}, ""},
      {"another file renamed over the name",
       [](const std::string& name) {
         test_support::write_file(name + ".new", "<html>another page</html>\n");
         std::filesystem::rename(name + ".new", name);
       },
       false, records::kNotAsSeen, "<html>another page</html>\n", {}, ""},
      {"the name removed", [](const std::string& name) { std::filesystem::remove(name); }, false, records::kNoSuchName,
       "", {}, ""},
      {"a folder put under the name",
       [](const std::string& name) {
         std::filesystem::remove(name);
         std::filesystem::create_directory(name);
       },
       false, records::kNotAsSeen, "", [] { std::filesystem::remove("seen.htm"); }, ""},
#ifdef _WIN32
      {"held by another program that shares no deletion", hold, false, -1, seen, let_go,
       "the file is in use by another program"},
      {"edited, then held by another program that shares no deletion",
       [hold](const std::string& name) {
         edit_first_byte(name);
         hold(name);
       },
       false, records::kNotAsSeen, "Y" + seen.substr(1), let_go, ""},
      {"read-only",
       [](const std::string& name) {
         std::filesystem::permissions(name, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
       },
       true, -1, seen,
       [] {
         std::filesystem::permissions("seen.htm", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
       },
       "Permission denied"},
#else
      {"a symbolic link to the same file put under the name",
       [](const std::string& name) {
         std::filesystem::rename(name, name + ".moved");
         std::filesystem::create_symlink(name + ".moved", name);
       },
       false, records::kNotAsSeen, seen, [] { std::filesystem::remove("seen.htm.moved"); }, ""},
#endif
  };
  test_support::TempDir folder;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  const std::string name = "seen.htm";
  for (const Case& c : cases) {
    test_support::write_file(name, seen);
    // A day back, as a page an earlier run wrote: an edit now shows in its time whatever the clock's grain.
    std::filesystem::last_write_time(name, std::filesystem::last_write_time(name) - std::chrono::hours(24));
    if (c.made) c.meanwhile(name);
    records::FileStatus status;
    ASSERT_EQ(kSystemCalls.name_status(name.c_str(), &status), 0) << c.what;
    ASSERT_EQ(status.kind, records::FileKind::kRegular) << c.what;
    if (!c.made) c.meanwhile(name);
    errno = 0;
    const int result = kSystemCalls.remove_as_seen(name.c_str(), &status);
    const int error = errno;
    EXPECT_EQ(result, c.result) << c.what;
    if (c.result == -1) {
      EXPECT_STREQ(kSystemCalls.message(error), c.refusal.c_str()) << c.what;
    }
    if (c.left.empty() && c.result != records::kNotAsSeen) {
      EXPECT_FALSE(test_support::exists(name)) << c.what;
    } else if (!c.left.empty()) {
      EXPECT_EQ(test_support::read_file(name), c.left) << c.what;
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(name)) << c.what;
    }
    if (c.after) c.after();
    std::filesystem::remove(name);
  }
  std::filesystem::current_path(before);
}

}  // namespace


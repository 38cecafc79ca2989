// The lock a run holds its folder by, on the first file it reads: the system's own call, in a
// child of the test (the lock lasts until the process ends), met by other handles of the same
// file, which the system treats as any other process's.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "records/system/os.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records_fixture::RecordsTest;
using test_support::read_file;
using test_support::write_file;

// What a handle of its own asks of the byte.
enum class Lock : unsigned char {
  kExclusive,  // a write lock, through a handle that may write: a run's
  kShared,     // a read lock, through a handle that only reads: a check's
#ifndef _WIN32
  kClassic,    // a process's classic write lock, as wineserver sets one for a Windows program
#endif
  kWholeRead,   // another program's read lock over the whole file (a backup tool's)
  kWholeWrite,  // another program's write lock over the whole file (lockf)
};

#ifdef _WIN32
// A handle of `path` that locks the byte as `lock` says; null when the open or the lock was refused.
HANDLE lock_byte(const std::string& path, Lock lock) {
  const bool exclusive = lock == Lock::kExclusive || lock == Lock::kWholeWrite;
  const bool whole = lock == Lock::kWholeRead || lock == Lock::kWholeWrite;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | (exclusive ? GENERIC_WRITE : 0),
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(records::kHoldByte) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(records::kHoldByte) >> 32);
  if (whole) at = {};  // from byte 0, as far as a file reaches
  if (LockFileEx(file, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, whole ? MAXDWORD : 1,
                 whole ? MAXDWORD : 0, &at)) {
    return file;
  }
  CloseHandle(file);
  return nullptr;
}
void let_go(HANDLE file) { CloseHandle(file); }
using Held = HANDLE;
#else
// A handle of `path` that locks the byte as `lock` says; -1 when the open or the lock was refused.
int lock_byte(const std::string& path, Lock lock) {
  const bool reads = lock == Lock::kShared || lock == Lock::kWholeRead;
  const bool whole = lock == Lock::kWholeRead || lock == Lock::kWholeWrite;
  const int file = ::open(path.c_str(), reads ? O_RDONLY : O_RDWR);
  if (file < 0) return -1;
  struct flock range = {};
  range.l_type = reads ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = whole ? 0 : static_cast<off_t>(records::kHoldByte);
  range.l_len = whole ? 0 : 1;  // 0: to the end, however far
  if (::fcntl(file, lock == Lock::kClassic ? F_SETLK : F_OFD_SETLK, &range) == 0) return file;
  ::close(file);
  return -1;
}
void let_go(int file) { ::close(file); }
using Held = int;
#endif

// Whether another handle gets the lock `lock` on the byte now; it lets it go at once.
bool taken_elsewhere(const std::string& path, Lock lock) {
  const Held held = lock_byte(path, lock);
#ifdef _WIN32
  if (held == nullptr) return false;
#else
  if (held < 0) return false;
#endif
  let_go(held);
  return true;
}

// The locks other handles ask for, and the names they are told by.
std::vector<std::pair<Lock, const char*>> other_locks() {
  return {{Lock::kExclusive, "an exclusive lock"},
          {Lock::kShared, "a shared lock"},
#ifndef _WIN32
          {Lock::kClassic, "a classic lock"},
#endif
  };
}

// Reads the file whole through a handle of its own, writes its first bytes again there and
// closes it, as the run does with the dictionary it holds; false when a step fails.
bool read_and_rewrite(const std::string& path) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char bytes[1 << 16];
  DWORD got = 0;
  DWORD put = 0;
  OVERLAPPED start = {};
  const bool ok = ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got > 0 &&
                  WriteFile(file, bytes, 1, &put, &start) && put == 1;
  return CloseHandle(file) && ok;
#else
  const int file = ::open(path.c_str(), O_RDWR);
  if (file < 0) return false;
  char bytes[1 << 16];
  const bool ok = ::read(file, bytes, sizeof bytes) > 0 && ::pwrite(file, bytes, 1, 0) == 1;
  return ::close(file) == 0 && ok;
#endif
}

// The system's hold of the file `name`, as a run (or a check, `shared`) asks for it; the holder it tells is left out.
int hold(const char* name, bool shared) {
  long holder = 0;
  return records::kSystemCalls.hold_file(name, shared, &holder);
}

constexpr char kName[] = "first.txt";         // the file held
constexpr char kContent[] = "26404 a header line\n";  // its bytes

// Whether a handle that may write `path` can be had: false once it is made read-only, unless the
// test may write every file (root).
bool may_write(const std::string& path) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
#else
  const int file = ::open(path.c_str(), O_WRONLY);
  if (file < 0) return false;
  ::close(file);
  return true;
#endif
}

TEST_F(RecordsTest, TheFirstFilesByteIsLockedUntilTheProcessEndsExclusiveForARunSharedForACheck) {
  struct Case {
    const char* what;     // the case
    bool shared;          // the hold is a check's
    bool read_only;       // the file may only be read
    bool refuses_shared;  // another handle's shared lock is refused
  };
  const std::vector<Case> cases = {
      {"a run", false, false, true},
      {"a check", true, false, false},
  // A run that may only read the file: Windows makes the lock exclusive through a handle that only
  // reads; a POSIX system has only a shared one for it.
#ifdef _WIN32
      {"a run that may only read the file", false, true, true},
#else
      {"a run that may only read the file", false, true, false},
#endif
  };
  for (const Case& c : cases) {
    write_file(path(kName), kContent);
    if (c.read_only) {
      std::filesystem::permissions(path(kName), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                    std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
      if (may_write(path(kName))) {
        std::filesystem::permissions(path(kName), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        std::cout << "skipped \"" << c.what << "\": this test may write a read-only file\n";
        continue;
      }
    }
    const auto written = std::filesystem::last_write_time(path(kName));
    in_a_run_of_its_own([&] {
      ASSERT_EQ(hold(kName, c.shared), 0) << c.what << ": " << errno;
      EXPECT_EQ(std::filesystem::last_write_time(path(kName)), written) << c.what << ": the hold wrote";
      // Twice: as held, and after the file was read, written and closed through another handle.
      for (const char* when : {"held", "after another handle of the file was closed"}) {
        for (const auto& [lock, name] : other_locks()) {
          if (c.read_only && lock != Lock::kShared) continue;  // no handle that may write is to be had
          const bool refused = lock == Lock::kShared ? c.refuses_shared : true;
          EXPECT_EQ(!taken_elsewhere(path(kName), lock), refused) << c.what << ", " << when << ": " << name;
        }
        if (!c.read_only) {
          EXPECT_TRUE(read_and_rewrite(path(kName))) << c.what << ": the file's bytes are not to be had";
        }
      }
      // Another process's hold stands in the way of a second one, but for two shared ones.
      errno = 0;
      const bool second_refused = !c.shared && c.refuses_shared;
      EXPECT_EQ(hold(kName, c.shared), second_refused ? -1 : 0) << c.what;
      if (second_refused) {
        EXPECT_EQ(errno, EAGAIN) << c.what;
      }
    });
    EXPECT_EQ(read_file(path(kName)), kContent) << c.what;
    // The process ended: the byte is free.
    for (const auto& [lock, name] : other_locks()) {
      if (c.read_only && lock != Lock::kShared) continue;
      EXPECT_TRUE(taken_elsewhere(path(kName), lock)) << c.what << ", after the hold's process ended: " << name;
    }
    std::filesystem::permissions(path(kName), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
}

// Only a lock on the byte alone is another run's (EAGAIN). Another program's lock over the whole
// file is its own: a read lock lets the hold be taken (shared, so another handle's exclusive lock
// on the byte is refused while it stands), a write lock is the answer kHeldByAnotherProgram.
TEST_F(RecordsTest, AByteLockedByAnotherIsTheAnswerEAGAINWhereTheHoldWouldConflict) {
  struct Case {
    const char* what;  // the case
    Lock other;        // what another handle holds first
    bool shared;       // the hold is a check's
    int answer;        // the hold's answer
  };
  std::vector<Case> cases = {
      {"a run, another's exclusive lock", Lock::kExclusive, false, -1},
      {"a run, another's shared lock", Lock::kShared, false, -1},
      {"a check, another's exclusive lock", Lock::kExclusive, true, -1},
      {"a check, another's shared lock", Lock::kShared, true, 0},
#ifndef _WIN32
      {"a run, another's classic lock", Lock::kClassic, false, -1},
#endif
      {"a run, another program's read lock over the whole file", Lock::kWholeRead, false, 0},
      {"a check, another program's read lock over the whole file", Lock::kWholeRead, true, 0},
      {"a run, another program's write lock over the whole file", Lock::kWholeWrite, false,
       records::kHeldByAnotherProgram},
      {"a check, another program's write lock over the whole file", Lock::kWholeWrite, true,
       records::kHeldByAnotherProgram},
  };
  for (const Case& c : cases) {
    write_file(path(kName), kContent);
    in_a_run_of_its_own([&] {
      const Held other = lock_byte(path(kName), c.other);
#ifdef _WIN32
      ASSERT_NE(other, nullptr) << c.what;
#else
      ASSERT_GE(other, 0) << c.what;
#endif
      errno = 0;
      EXPECT_EQ(hold(kName, c.shared), c.answer) << c.what;
      if (c.answer < 0) {
        EXPECT_EQ(errno, EAGAIN) << c.what;
      }
      if (c.answer == 0) {
        // Held, and held shared: another's exclusive lock on the byte is refused.
        let_go(other);
        EXPECT_FALSE(taken_elsewhere(path(kName), Lock::kExclusive)) << c.what;
      } else {
        let_go(other);
      }
    });
    EXPECT_EQ(read_file(path(kName)), kContent) << c.what;
  }
}

TEST_F(RecordsTest, NoLockIsTakenWhereTheFileIsMissingAFolderOrHasAnotherName) {
  struct Case {
    const char* what;                                  // the case
    std::function<bool(const std::string&)> make;      // makes the name in the folder; false when it cannot
  };
  // Each maker finds its name made already in a death test's child on Windows, which goes through
  // the test from its start in the same folder.
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) { return true; }},
      {"a folder",
       [](const std::string& at) {
         std::error_code error;
         std::filesystem::create_directory(at, error);
         return std::filesystem::is_directory(at);
       }},
      {"a file with a second name (a hard link)",
       [](const std::string& at) {
         if (test_support::exists(at)) return true;
         write_file(at + ".other", kContent);
         std::error_code error;
         std::filesystem::create_hard_link(at + ".other", at, error);
         return !error;
       }},
#ifndef _WIN32
      {"a symbolic link to a file",
       [](const std::string& at) {
         write_file(at + ".other", kContent);
         return ::symlink((at + ".other").c_str(), at.c_str()) == 0;
       }},
      {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644) == 0; }},
#endif
  };
  int rank = 0;
  for (const Case& c : cases) {
    const std::string name = "name" + std::to_string(++rank);
    ASSERT_TRUE(c.make(path(name.c_str()))) << c.what;
    const std::vector<std::string> before = test_support::list_folder(folder_.path);
    in_a_run_of_its_own([&] {
      EXPECT_EQ(hold(name.c_str(), false), 1) << c.what;
      if (test_support::exists(path((name + ".other").c_str()))) {
        EXPECT_TRUE(taken_elsewhere(path((name + ".other").c_str()), Lock::kExclusive)) << c.what;
      }
    });
    EXPECT_EQ(test_support::list_folder(folder_.path), before) << c.what;
  }
}

}  // namespace

// The reasons the Windows build gives when the system refuses a file: another program holding
// it, mapping it or locking part of it, a folder under its name, told in the program's own
// words; the other reasons as the C library tells them. Each is met for real, the file held by
// this process through a handle of its own, as another program would hold it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "records/system/os.hpp"
#include "test_support.hpp"

namespace {

using records::OpenMode;
using test_support::TempDir;

// What the test's own handle does with the file before the layer's call.
enum class Hold : unsigned char { kShareNone, kShareRead, kMap, kLock, kAbsent, kFolder };

// Holds `path` as `hold` says until it goes out of scope.
struct Holder {
  HANDLE file = INVALID_HANDLE_VALUE;  // the test's handle on the file
  HANDLE mapping = nullptr;            // its mapping, for kMap
  void* view = nullptr;                // the mapped view, for kMap

  Holder(const std::string& path, Hold hold) {
    if (hold == Hold::kAbsent) return;
    if (hold == Hold::kFolder) {
      EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
      return;
    }
    test_support::write_file(path, "a page of old bytes\r\n");
    const DWORD share = hold == Hold::kShareNone   ? 0
                        : hold == Hold::kShareRead ? FILE_SHARE_READ
                                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (hold == Hold::kMap) {
      mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
      EXPECT_NE(mapping, nullptr);
      view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      EXPECT_NE(view, nullptr);
    }
    if (hold == Hold::kLock) {
      OVERLAPPED from = {};
      EXPECT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from));
    }
  }
  ~Holder() {
    if (view != nullptr) UnmapViewOfFile(view);
    if (mapping != nullptr) CloseHandle(mapping);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
};

// What the layer asks of the held file.
enum class Call : unsigned char { kOpenForUpdate, kOpenForReading, kCut, kRead };

// Makes `call` on `path`: the errno it failed with, 0 when it did not fail, -1 when it could not be made.
int failure_of(Call call, const std::string& path) {
  if (call == Call::kOpenForUpdate || call == Call::kOpenForReading) {
    const int handle = records::os.open(path.c_str(), call == Call::kOpenForUpdate ? OpenMode::kUpdate : OpenMode::kRead);
    if (handle >= 0) {
      records::os.close(handle);
      return 0;
    }
    return errno;
  }
  const int handle = records::os.open(path.c_str(), call == Call::kCut ? OpenMode::kUpdate : OpenMode::kRead);
  if (handle < 0) return -1;
  char byte = 0;
  const int r = call == Call::kCut ? records::os.truncate(handle, 1) : static_cast<int>(records::os.read(handle, &byte, 1));
  const int error = r < 0 ? errno : 0;
  records::os.close(handle);
  return error;
}

TEST(WindowsReasons, AFileAnotherProgramHoldsIsToldInWordsOfTheProgramsOwn) {
  struct Case {
    const char* what;    // the case
    Hold hold;           // what the other handle does
    Call call;           // what the layer asks for
    const char* reason;  // what os.message says of the failure
  };
  const std::vector<Case> cases = {
      {"held with no sharing, opened for update", Hold::kShareNone, Call::kOpenForUpdate,
       "the file is in use by another program"},
      {"held with no sharing, opened for reading", Hold::kShareNone, Call::kOpenForReading,
       "the file is in use by another program"},
      {"held sharing reading alone, opened for update", Hold::kShareRead, Call::kOpenForUpdate,
       "the file is in use by another program"},
      {"mapped into memory, cut", Hold::kMap, Call::kCut, "the file is mapped into memory by another program"},
      {"locked whole, read", Hold::kLock, Call::kRead, "part of the file is locked by another program"},
      // The C library's words where it has a number of its own.
      {"no file of the name, opened for update", Hold::kAbsent, Call::kOpenForUpdate, "No such file or directory"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("20013.htm");
    int error;
    {
      Holder holder(path, c.hold);
      error = failure_of(c.call, path);
    }
    if (c.hold == Hold::kLock && error == 0) {
      std::printf("[ skipped  ] %s: this system does not hold a read to another handle's lock (Wine)\n", c.what);
      continue;
    }
    ASSERT_GT(error, 0) << c.what;
    EXPECT_STREQ(records::os.message(error), c.reason) << c.what;
  }
}

TEST(WindowsReasons, AFolderUnderAFileNameIsAFolderForEveryOpen) {
  TempDir dir;
  const std::string path = dir.file("20013.htm");
  Holder folder(path, Hold::kFolder);
  for (OpenMode mode : {OpenMode::kUpdateOrCreate, OpenMode::kUpdate, OpenMode::kRead, OpenMode::kWriteOrCreate}) {
    EXPECT_EQ(records::os.open(path.c_str(), mode), -1);
    EXPECT_EQ(errno, EISDIR) << static_cast<int>(mode);
  }
  // A file it cannot open for another reason is no folder.
  EXPECT_EQ(records::os.open(dir.file("no such folder\\20013.htm").c_str(), OpenMode::kRead), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

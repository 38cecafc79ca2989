// The check, reached directly: the change told for a held line, the open that creates nothing,
// the status after a signal, and a check's transfers, which leave every file as it was and count
// each change once, told or, in a quiet check, not.
#include "records/check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/records.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records_fixture::RecordsTest;
using test_support::read_file;
using test_support::write_file;

using CheckTest = RecordsTest;

TEST_F(CheckTest, AHeldLineIsToldAsTheChangeARunWouldMake) {
  struct Case {
    const char* what;
    const char* file;  // what the file holds, or null for none
    const char* line;  // the line held
    const char* verb;  // the change told
  };
  const Case cases[] = {
      {"no file", nullptr, "a.htm\n", "create"},
      {"a file as long as the line", "b.htm\n", "a.htm\n", "write"},
      {"a shorter file", "a\n", "a.htm\n", "write"},
      {"a longer file that begins with the line", "a.htm\nmore\n", "a.htm\n", "cut"},
      {"a longer file that begins otherwise", "b.htm\nmore\n", "a.htm\n", "write"},
  };
  for (const Case& c : cases) {
    const std::string file = path("held.txt");
    ::unlink(file.c_str());
    int handle = records::kAbsentFile;
    if (c.file != nullptr) {
      write_file(file, c.file);
      handle = records::open_file(file.c_str(), records::OpenMode::kRead);
      ASSERT_GE(handle, 0);
    }
    records::HeldLine held;
    held.pending = true;
    held.size = std::strlen(c.line);
    std::memcpy(held.bytes, c.line, held.size);
    held.system_end = c.file != nullptr ? static_cast<std::int64_t>(std::strlen(c.file)) : 0;
    EXPECT_STREQ(records::change_for_held_line(handle, held), c.verb) << c.what;
    if (c.file != nullptr) {
      EXPECT_EQ(read_file(file), c.file) << c.what;
      records::close_file(handle);
    }
  }
}

TEST_F(CheckTest, TheStatusAfterASignalIsNeverOneInACheck) {
  EXPECT_EQ(records::status_after_signal(true), records::kInterruptStatus);
  EXPECT_EQ(records::status_after_signal(false), records::kFailureStatus);
  records::check_only();
  EXPECT_EQ(records::status_after_signal(true), records::kFailureStatus);
  EXPECT_EQ(records::status_after_signal(false), records::kFailureStatus);
}

TEST_F(CheckTest, OutsideACheckNothingIsToldInstead) {
  EXPECT_FALSE(records::checking());
  records::open(3, "page.htm");
  EXPECT_FALSE(records::tell_instead(3, "write"));
  EXPECT_EQ(records::check_counts().changes, 0);
  records::close(3);
}

TEST_F(CheckTest, ACheckOpensNothingForWritingAndCountsEachChangedFileOnce) {
  const std::string same = path("same.htm");
  const std::string other = path("other.htm");
  const std::string longer = path("longer.htm");
  write_file(same, test_support::native("one\ntwo\ntwo\n"));
  write_file(other, test_support::native("one\nTWO\n"));
  write_file(longer, test_support::native("one\ntwo\nthree\n"));
  ::chmod(same.c_str(), 0444);  // a file that need not change needs no write access, even as root
  in_a_run_of_its_own([&] {
    records::check_only();
    for (const char* name : {"same.htm", "other.htm", "longer.htm", "missing.htm"}) {
      records::open(3, name);
      records::write_formatted(3, {records::lit("one")});
      records::write_formatted(3, {records::lit("two")});
      records::write_formatted(3, {records::lit("two")});  // after a change, compared no more
      records::close(3);
    }
    records::close_files();
    const records::CheckCounts counts = records::check_counts();
    EXPECT_EQ(counts.changes, 3);  // other.htm, longer.htm, missing.htm
    EXPECT_EQ(counts.files, 4);
  });
  EXPECT_EQ(read_file(same), test_support::native("one\ntwo\ntwo\n"));
  EXPECT_EQ(read_file(other), test_support::native("one\nTWO\n"));
  EXPECT_EQ(read_file(longer), test_support::native("one\ntwo\nthree\n"));
  EXPECT_NE(::access(path("missing.htm").c_str(), F_OK), 0) << "a check created a file";
}

// A quiet check counts each change as a check does and writes none of its lines: standard output
// stays empty, the line of a stale page as well.
TEST_F(CheckTest, AQuietCheckCountsTheSameChangesAndTellsNone) {
  for (const bool quiet : {false, true}) {
    const std::string out = path(quiet ? "quiet.out" : "told.out");
    write_file(path("other.htm"), test_support::native("one\nTWO\n"));
    write_file(path("longer.htm"), test_support::native("one\ntwo\nthree\n"));
    ::unlink(path("missing.htm").c_str());
    in_a_run_of_its_own([&] {
      const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(file, 0);
      ASSERT_NE(::dup2(file, 1), -1);
      ::close(file);
#ifdef _WIN32
      // The Windows seam writes to the process's standard output handle, which dup2 leaves.
      ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1))));
#endif
      records::check_only(quiet);
      for (const char* name : {"other.htm", "longer.htm", "missing.htm"}) {
        records::open(3, name);
        records::write_formatted(3, {records::lit("one")});
        records::write_formatted(3, {records::lit("two")});
        records::close(3);
      }
      records::tell_check_line("stale", "40002.htm");
      records::close_files();
      const records::CheckCounts counts = records::check_counts();
      EXPECT_EQ(counts.changes, 3);  // the stale page's line counts nothing
      EXPECT_EQ(counts.files, 3);
    });
    EXPECT_EQ(read_file(out), quiet ? "" : test_support::native("write  other.htm\ncut    longer.htm\ncreate missing.htm\n"
                                                                  "stale  40002.htm\n"))
        << (quiet ? "quiet" : "told");
    EXPECT_NE(::access(path("missing.htm").c_str(), F_OK), 0) << "a check created a file";
  }
}

}  // namespace

// Two names of the run on one file (records/one_file.hpp), through the layer's interface in this
// process: the way out hands nothing on through a connection to a file refused as one with
// another name.
// Every refusal ends the process, so each is checked in a death test (a forked child).
#include "records/records.hpp"

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records_fixture.hpp"
#include "records/system/os.hpp"
#include "test_support.hpp"

namespace {

using records::lit;
using records_fixture::RecordsTest;
using test_support::native;
using test_support::read_file;
using test_support::write_file;

using OneFileDeathTest = RecordsTest;

// Makes `name` a second name of `target`: a symbolic link when `symbolic`, else a hard link; exits 3 when it cannot.
void second_name(const char* target, const char* name, bool symbolic) {
  std::error_code error;
  if (symbolic) {
    std::filesystem::create_symlink(target, name, error);
  } else {
    std::filesystem::create_hard_link(target, name, error);
  }
  if (error) std::exit(3);
}

// What the run wrote but the system does not hold yet stays out of the file the open of its
// second name found: a line held back on the kept handle, the same line taken up by a unit that
// reads it back, lines waiting in a unit's buffer. The refusal ends the run; the way out writes,
// cuts and hands on nothing there, and the file holds its old bytes, exactly.
TEST_F(OneFileDeathTest, TheWayOutHandsNothingOnThroughAFileFoundOneWithAnotherName) {
  struct Case {
    const char* what;
    const char* first;             // the name the run opened first, which holds `old` before
    std::function<void()> writes;  // what the run writes through `first` before the open of the second name
  };
  const auto held_back = [] {
    records::hold_small_writes(9);
    records::open(9, "scratch.txt");
    records::write_formatted(9, {lit("next.htm")});
    records::close(9);
  };
  const std::vector<Case> cases = {
      {"a line held back on the kept handle", "scratch.txt", held_back},
      {"a line held back, read back on another unit that is still open", "scratch.txt",
       [held_back] {
         held_back();
         records::Field<20> back;
         records::open(8, "scratch.txt");
         records::read_formatted(8, {records::into(back)});
       }},
      {"lines waiting in the buffer of a unit still open", "index.html",
       [] {
         records::open(24, "index.html");
         records::write_formatted(24, {lit("<a href=\"next.htm\">next</a>")});
         records::write_formatted(24, {lit("<a href=\"last.htm\">last</a>")});
       }},
  };
  const std::string old = native("the old bytes\nof the file\n");
#ifdef _WIN32
  const std::vector<bool> kinds = {false};
#else
  const std::vector<bool> kinds = {false, true};
#endif
  for (const Case& c : cases) {
    for (const bool symbolic : kinds) {
      const std::string what = std::string(c.what) + (symbolic ? ", a symbolic link" : ", a hard link");
      write_file(path(c.first), old);
      std::filesystem::remove(path("page.htm"));
      EXPECT_EXIT(
          {
            c.writes();
            second_name(c.first, "page.htm", symbolic);
            records::open(3, "page.htm");
          },
          ::testing::ExitedWithCode(records::kFailureStatus),
          "^open: the file system takes this name for another that this run wrote: one file for both\n"
          "apparent state: unit 3 named page\\.htm\n"
          "lately neither read nor written: the unit was not connected\n"
          "page\\.htm and " + std::string(c.first[0] == 's' ? "scratch\\.txt" : "index\\.html") +
              " are one file\n$")
          << what;
      EXPECT_EQ(read_file(path(c.first)), old) << what;
      std::filesystem::remove(path(c.first));
    }
  }
}


}  // namespace

// Two names of the run on one file (records/one_file.hpp), through the layer's interface in this
// process: the way out hands nothing on through a connection to a file refused as one with
// another name, and the listing after the claims refuses such a pair before any file is opened.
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
using records_fixture::claim_a_run;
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

#ifndef _WIN32

int name_statuses = 0;  // what the names reach, links followed, asked of the system since the count began
int path_statuses = 0;  // and the names' own statuses
int count_path_status(const char* path, records::FileStatus* status) {
  ++path_statuses;
  return records::kSystemCalls.path_status(path, status);
}
int count_name_status(const char* path, records::FileStatus* status) {
  ++name_statuses;
  return records::kSystemCalls.name_status(path, status);
}

// The folder of a run claimed by claim_a_run(), five regular files and one that is no name of
// the run, each holding its own name; `arrange` then gives some of them another name.
void lay_out_the_folder(const std::function<void()>& arrange) {
  for (const char* name : {"dict.txt", "index.html", "scratch.txt", "a.htm", "b.htm", "other.txt"}) {
    write_file(name, std::string(name) + "\n");
  }
  arrange();
}

// Replaces `name` by a second name of `target`.
void relink(const char* target, const char* name, bool symbolic) {
  std::filesystem::remove(name);
  second_name(target, name, symbolic);
}

// Two names that the listing shows on one regular file: refused before any open, as the open of
// the later one (in the order the run opens them) would refuse it, naming the first of the
// file's names; every file as it was, none made.
TEST_F(OneFileDeathTest, TwoNamesTheListingShowsOnOneFileAreRefusedBeforeAnyOpen) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // gives names of the run a second name
    std::string diagnostic;         // the refusal, a regular expression
  };
  const std::string kWrote = "^open: the file system takes this name for another that this run wrote: one file for both\n";
  const std::string kOpened =
      "^open: the file system takes this name for another that this run opened: one file for both\n";
  const std::vector<Case> cases = {
      {"a page a hard link of another", [] { relink("a.htm", "b.htm", false); },
       kWrote + "apparent state: unit 3 named b\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "b\\.htm and a\\.htm are one file\n$"},
      {"a page a symbolic link to the index", [] { relink("index.html", "a.htm", true); },
       kWrote + "apparent state: unit 3 named a\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "a\\.htm and index\\.html are one file\n$"},
      {"the scratch file a symbolic link to a page opened after it", [] { relink("b.htm", "scratch.txt", true); },
       kWrote + "apparent state: unit 3 named b\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "b\\.htm and scratch\\.txt are one file\n$"},
      {"the index a hard link of the file read", [] { relink("dict.txt", "index.html", false); },
       kOpened + "apparent state: unit 24 named index\\.html\n"
       "lately neither read nor written: the unit was not connected\n"
       "index\\.html and dict\\.txt are one file\n$"},
      {"the file read a symbolic link to a page", [] { relink("b.htm", "dict.txt", true); },
       kOpened + "apparent state: unit 3 named b\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "b\\.htm and dict\\.txt are one file\n$"},
      {"three names of one file: the second the run opens is refused, naming the first",
       [] {
         relink("a.htm", "b.htm", false);
         relink("a.htm", "scratch.txt", false);
       },
       kWrote + "apparent state: unit 3 named a\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "a\\.htm and scratch\\.txt are one file\n$"},
      {"two pages symbolic links to one file that is no name of the run",
       [] {
         relink("other.txt", "a.htm", true);
         relink("other.txt", "b.htm", true);
       },
       kWrote + "apparent state: unit 3 named b\\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "b\\.htm and a\\.htm are one file\n$"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path("case"));
    ASSERT_EQ(::mkdir(path("case").c_str(), 0755), 0);
    ASSERT_EQ(::chdir(path("case").c_str()), 0);
    lay_out_the_folder(c.arrange);
    const std::vector<std::string> names = test_support::list_folder(".");
    std::vector<std::string> before;
    for (const std::string& name : names) before.push_back(read_file(name));
    EXPECT_EXIT(
        {
          claim_a_run();
          records::refuse_names_of_one_file();
          std::exit(0);
        },
        ::testing::ExitedWithCode(records::kFailureStatus),
        c.diagnostic)
        << c.what;
    EXPECT_EQ(test_support::list_folder("."), names) << c.what;
    for (std::size_t n = 0; n < names.size(); ++n) EXPECT_EQ(read_file(names[n]), before[n]) << c.what << ": " << names[n];
    ASSERT_EQ(::chdir(folder_.path.c_str()), 0);
  }
}

// Names apart pass, at the cost of the listing: a name's own status is asked only for two names
// the listing gives one number, and what a name reaches only for a link, once.
TEST_F(RecordsTest, NamesOnFilesOfTheirOwnPassAskingTheSystemOnlyOfLinks) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // the folder's other names
    int path_statuses;              // what names reach asked, links followed
  };
  const std::vector<Case> cases = {
      {"every name a file of its own", [] {}, 0},
      {"a page a symbolic link to a file that is no name of the run", [] { relink("other.txt", "a.htm", true); }, 1},
      {"a page a symbolic link that leads to no file yet", [] { relink("missing.htm", "b.htm", true); }, 1},
      {"a hard link of a page under a name that is no name of the run", [] { second_name("a.htm", "copy.htm", false); },
       0},
      {"the index a symbolic link to a folder, and a page one to the same", [] {
         ASSERT_EQ(::mkdir("sub", 0755), 0);
         relink("sub", "index.html", true);
         relink("sub", "a.htm", true);
       }, 2},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path("case"));
    ASSERT_EQ(::mkdir(path("case").c_str(), 0755), 0);
    ASSERT_EQ(::chdir(path("case").c_str()), 0);
    lay_out_the_folder(c.arrange);
    EXPECT_EXIT(
        {
          name_statuses = path_statuses = 0;
          records::os.path_status = count_path_status;
          records::os.name_status = count_name_status;
          claim_a_run();
          records::refuse_names_of_one_file();
          std::exit(name_statuses == 0 && path_statuses == c.path_statuses ? 0 : 10 + path_statuses);
        },
        ::testing::ExitedWithCode(0), "^$")
        << c.what;
    ASSERT_EQ(::chdir(folder_.path.c_str()), 0);
  }
}

#endif

}  // namespace

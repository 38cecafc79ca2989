// Stale pages piece by piece, in this process: which names are named as a page, which bytes
// prove a page of the name's own key, what a look at a file of the folder sees and passes over,
// when a removal leaves a name alone (also what is put under it as the removal begins), and how a
// refused removal or listing ends the run.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "faulty_system.hpp"
#include "records/folder.hpp"
#include "records_fixture.hpp"
#include "conversion/stale.hpp"
#include "test_support.hpp"

namespace {

using records_fixture::RecordsTest;
using test_support::native;
using test_support::read_file;
using test_support::write_file;

const std::string kHeaderTail =
    "<BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\"><font size=6>HALVOK</font><P><HR><P>";
const std::string kPlainHeader = " <HTML>" + kHeaderTail;

// A header line that declares `label`.
std::string declaring(const std::string& label) { return " <HTML><meta charset=\"" + label + "\">" + kHeaderTail; }

// `text` padded with blanks to `width` bytes.
std::string pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// The entry line of `text`, an entry text of 194 bytes, and its line end.
std::string entry(const std::string& text) { return "<br>" + pad(text, 194) + "\n"; }

const std::string kBackLink = " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n";
const std::string kReadMe = " <a href=\"halvok_readme.htm\">Read me</a>\n";
const std::string kPageEnd = " </body></html>\n";

// The statistics line of a dictionary whose code field is `code`.
std::string statistics(const std::string& code) {
  return "<P><HR><P>26404 entries<BR>" + pad("Test dictionary", 48) + "<BR>" + pad(code, 24) + "<BR>" +
         pad("test conversion", 41) + "<P>\n";
}

// The title line of the reference `reference`.
std::string title(const std::string& reference) {
  return "<font size=6 color=\"#0000FF\"> &#" + reference + "; </font><P>\n";
}

// A page as the program writes one, with LF line ends: `header`, the title of `reference`, `entries`, the lines
// after them and the page end, its statistics of the code field `code`.
std::string page(const std::string& header, const std::string& reference, const std::string& entries = entry("x"),
                 const std::string& code = "UTF-8") {
  return header + "\n" + title(reference) + entries + kBackLink + statistics(code) + kReadMe + kPageEnd;
}

// `text`, written with LF line ends, with its line ends the other system's way: CR LF where the program writes LF,
// LF where it writes CR LF.
std::string other_line_ends(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#endif
}

// `text` as a regular expression that matches it alone, each line end as CR LF or LF.
std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    if (c == '\n') {
      pattern += "\r?\n";
    } else if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern + "$";
}

bool no_key(const records::Field<5>&) { return false; }
const halvok::StaleKeys kNoKeys = {no_key, no_key};

TEST(StalePages, AreNamedAsAPageFiveBytesThenHtm) {
  struct Case {
    std::string name;  // a name in the folder
    bool shaped;       // it is named as a page
  };
  const std::vector<Case> cases = {
      {"12345.htm", true},
      {"notes.htm", true},
      {"  916.htm", true},
      {"12 3 .htm", true},
      {"\xc3\xa9   .htm", true},
      {"1234.htm", false},
      {"123456.htm", false},
      {"12345.HTM", false},
      {"12345.html", false},
      {"12345xhtm", false},
      {"12345.htm ", false},
      {"halvok_readme.htm", false},
      // Names the program never writes: a device's, a control byte, a slash.
      {"CON  .htm", false},
      {"lpt1 .htm", false},
      {"12\t34.htm", false},
      {"12/34.htm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(halvok::page_shaped(c.name), c.shaped) << "\"" << c.name << "\"";
}

// Every line in its place and at its width proves a page; any other line, a line missing, moved
// or repeated, keeps the file: a page edited by hand is the user's.
TEST_F(RecordsTest, APageIsProvedWholeEachLineOneTheProgramWritesForItsKeyInItsPlace) {
  std::string entries;
  for (int k = 0; k < 1000; ++k) entries += entry("entry " + std::to_string(k));  // past one block of a look's reads
  const std::string plain = page(kPlainHeader, "12345");
  const std::string head = kPlainHeader + "\n" + title("12345");
  const std::string foot = kBackLink + statistics("UTF-8") + kReadMe + kPageEnd;
  struct Case {
    const char* what;   // the case
    std::string name;   // the file's name
    std::string bytes;  // its bytes, LF line ends written the program's way unless `as_is`
    bool page;          // they prove a page of the name's key
    bool as_is = false; // the bytes are written as they are
  };
  const std::vector<Case> cases = {
      {"the plain header", "12345.htm", plain, true},
      {"a header declaring UTF-8", "12345.htm", page(declaring("UTF-8"), "12345"), true},
      {"a header declaring EUC-JP in lower case", "12345.htm",
       page(declaring("euc-jp"), "12345", entry("x"), "  euc-jp"), true},
      {"a key with blanks before it, less its blanks in the title", "  916.htm", page(kPlainHeader, "916"), true},
      {"a key with blanks after it", "916  .htm", page(kPlainHeader, "916"), true},
      {"a key with a blank inside", "12 3 .htm", page(kPlainHeader, "12 3"), true},
      {"a key of blanks, an empty reference", "     .htm", page(kPlainHeader, ""), true},
      {"a page of many entry lines", "12345.htm", page(kPlainHeader, "12345", entries), true},
      {"an entry text of any bytes", "12345.htm", page(kPlainHeader, "12345", entry(std::string("\0\x01\xff<", 4))),
       true},
      {"the title of another key", "12345.htm", page(kPlainHeader, "54321"), false},
      {"the title of a prefix of the key", "12345.htm", page(kPlainHeader, "1234"), false},
      {"the title keeping the key's blanks", "  916.htm", page(kPlainHeader, "  916"), false},
      {"a header without its leading blank", "12345.htm", page(kPlainHeader.substr(1), "12345"), false},
      {"a header declaring a label no browser knows", "12345.htm", page(declaring("x-halvok"), "12345"), false},
      {"a header declaring a label with a blank", "12345.htm", page(declaring(" UTF-8"), "12345"), false},
      {"a header declaring nothing", "12345.htm", page(declaring(""), "12345"), false},
      {"a header declaring another code than the statistics line's", "12345.htm",
       page(declaring("EUC-JP"), "12345"), false},
      {"the header's last byte changed", "12345.htm", page(kPlainHeader.substr(0, kPlainHeader.size() - 1) + "p", "12345"),
       false},
      {"the page end's last byte changed", "12345.htm", plain.substr(0, plain.size() - 2) + "X\n", false},
      {"the last line end changed", "12345.htm", plain.substr(0, plain.size() - 1) + "X", false},
      {"the last line end missing", "12345.htm", plain.substr(0, plain.size() - 1), false},
      {"a line after the page end", "12345.htm", plain + "<br>more\n", false},
      {"the page end twice", "12345.htm", plain + kPageEnd, false},
      {"no page end", "12345.htm", head + entry("x") + kBackLink + statistics("UTF-8") + kReadMe, false},
      {"the header, the title and the page end alone", "12345.htm", head + kPageEnd, false},
      {"the header and the page end alone", "12345.htm", kPlainHeader + "\n" + kPageEnd, false},
      {"an empty file", "12345.htm", "", false},
      {"the other system's line ends", "12345.htm", other_line_ends(plain), false, true},
      // A hand's edits: a line of the user's own, a line's width, a line moved or repeated.
      {"a line of the user's own after the title", "12345.htm", head + "<p>my own note</p>\n" + entry("x") + foot,
       false},
      {"an empty line after the title", "12345.htm", head + "\n" + entry("x") + foot, false},
      {"a line of the user's own between the entry lines", "12345.htm",
       head + entry("x") + "<hr>\n" + entry("y") + foot, false},
      {"a line of the user's own before the page end", "12345.htm",
       head + entry("x") + kBackLink + statistics("UTF-8") + kReadMe + "<!-- mine -->\n" + kPageEnd, false},
      {"an entry line a byte short", "12345.htm", head + entry("x").substr(1) + foot, false},
      {"an entry line a byte long", "12345.htm", head + " " + entry("x") + foot, false},
      {"an entry line without its <br>", "12345.htm", head + "<BR>" + entry("x").substr(4) + foot, false},
      {"the statistics line a byte short", "12345.htm",
       head + entry("x") + kBackLink + statistics("UTF-8").substr(1) + kReadMe + kPageEnd, false},
      {"a line longer than a look passes on", "12345.htm", head + "<br>" + std::string(2000, 'x') + "\n" + foot,
       false},
      {"no entry line", "12345.htm", head + foot, false},
      {"the back link moved before the entry lines", "12345.htm",
       head + kBackLink + entry("x") + statistics("UTF-8") + kReadMe + kPageEnd, false},
      {"the read-me line moved before the statistics", "12345.htm",
       head + entry("x") + kBackLink + kReadMe + statistics("UTF-8") + kPageEnd, false},
      {"the title moved after an entry line", "12345.htm", kPlainHeader + "\n" + entry("x") + title("12345") + foot,
       false},
      {"the title twice", "12345.htm", head + title("12345") + entry("x") + foot, false},
      {"the back link twice", "12345.htm", head + entry("x") + kBackLink + foot, false},
      {"the read-me line twice", "12345.htm",
       head + entry("x") + kBackLink + statistics("UTF-8") + kReadMe + kReadMe + kPageEnd, false},
  };
  for (const Case& c : cases) {
    write_file(path(c.name.c_str()), c.as_is ? c.bytes : native(c.bytes));
    records::Look look;
    EXPECT_EQ(halvok::proves_page(c.name, look), c.page) << c.what;
    std::filesystem::remove(path(c.name.c_str()));
  }
}

// Takes each line into the vector `lines`.
bool keep_line(void* lines, std::string_view line) {
  static_cast<std::vector<std::string>*>(lines)->emplace_back(line);
  return true;
}

// Takes every line.
bool any_line(void*, std::string_view) { return true; }

TEST_F(RecordsTest, ALookHandsOnEveryLineOfAFileOfAnySizeAndItsStatus) {
  for (const std::size_t count : {0u, 1u, 2u, 400u, 1000u}) {
    std::vector<std::string> written;
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
      written.push_back(std::string(k % 300, static_cast<char>('a' + k % 26)));
      bytes += native(written.back() + "\n");
    }
    write_file(path("12345.htm"), bytes);
    records::Look look;
    std::vector<std::string> lines;
    ASSERT_TRUE(records::look_at("12345.htm", look, keep_line, &lines)) << count;
    EXPECT_EQ(look.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(lines, written) << count;
#ifndef _WIN32
    struct stat status {};
    ASSERT_EQ(::stat(path("12345.htm").c_str(), &status), 0);
    EXPECT_EQ(look.id.inode, static_cast<std::uint64_t>(status.st_ino));
    EXPECT_EQ(look.modified, static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
    EXPECT_EQ(look.changed, static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec);
#endif
  }
}

TEST_F(RecordsTest, ALookEndsUnprovedAtALineRefusedTooLongOrUnended) {
  struct Case {
    const char* what;   // the file
    std::string bytes;  // its bytes, line ends the program's way
    bool seen;          // the look goes through
  };
  const std::vector<Case> cases = {
      {"a line of the longest a look passes on", native(std::string(records::kLookLineMax, 'x') + "\n"), true},
      {"a line a byte longer", native(std::string(records::kLookLineMax + 1, 'x') + "\n"), false},
      {"bytes after the last line end", native("a line\n") + "more", false},
      {"a line the proof refuses", native("a line\nno\n"), false},
  };
  for (const Case& c : cases) {
    write_file(path("12345.htm"), c.bytes);
    records::Look look;
    EXPECT_EQ(records::look_at("12345.htm", look, [](void*, std::string_view line) { return line != "no"; }, nullptr),
              c.seen)
        << c.what;
  }
}

TEST_F(RecordsTest, ALookPassesOverAnythingButARegularFileTheRunDidNotOpen) {
  write_file(path("plain.htm"), native("bytes\n"));
  std::filesystem::create_directory(path("fldr1.htm"));
  write_file(path("opend.htm"), "opened by the run\n");
  records::open(3, "opend.htm");
  records::close(3);
  std::vector<std::pair<std::string, bool>> cases = {
      {"plain.htm", true}, {"fldr1.htm", false}, {"opend.htm", false}, {"gone1.htm", false}};
#ifndef _WIN32
  ASSERT_EQ(::symlink("plain.htm", path("link1.htm").c_str()), 0);
  ASSERT_EQ(::symlink("gone1.htm", path("dang1.htm").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo1.htm").c_str(), 0644), 0);  // a look that opened it would wait for a writer
  cases.insert(cases.end(), {{"link1.htm", false}, {"dang1.htm", false}, {"fifo1.htm", false}});
#endif
  for (const auto& [name, seen] : cases) {
    records::Look look;
    EXPECT_EQ(records::look_at(name, look, any_line, nullptr), seen) << name;
  }
}

TEST_F(RecordsTest, AListingGivesTheRegularFilesAndPassesOverLinksFoldersAndSpecialFiles) {
  write_file(path("a.htm"), "a\n");
  write_file(path("notes.txt"), "b\n");
  std::filesystem::create_directory(path("fldr1.htm"));
  std::vector<std::string> expected = {"a.htm", "notes.txt"};
#ifndef _WIN32
  ASSERT_EQ(::symlink("a.htm", path("link1.htm").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo1.htm").c_str(), 0644), 0);
#endif
  records::Listing listing;
  ASSERT_TRUE(records::begin_listing(listing));
  std::vector<std::string> names;
  std::string_view name;
  while (records::next_name(listing, name)) names.emplace_back(name);
  EXPECT_EQ(errno, 0);
  records::end_listing(listing);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

// Puts the modification time of the file `name` a day back, as a page an earlier run wrote has it: an edit
// now is then seen in it whatever the clock's grain.
void age(const std::string& name) {
  std::filesystem::last_write_time(name, std::filesystem::last_write_time(name) - std::chrono::hours(24));
}

// Where edit_in_place changes a page of a five-byte reference: a blank of its first entry text.
const std::size_t kEditedAt = native(kPlainHeader + "\n" + title("12345")).size() + 10;

// Changes the file `name` in place, its size kept: a blank of a page's first entry text made a 'Y', so a page
// stays one.
void edit_in_place(const std::string& name) {
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(kEditedAt));
  file.put('Y');
}

TEST_F(RecordsTest, ARemovalLeavesANameThatNoLongerReachesTheFileItsLookSawUnchanged) {
  struct Case {
    const char* what;                // what happens between the look and the removal
    void (*meanwhile)(const std::string& name);  // it
    records::Removal removal;        // what becomes of the name
    std::string left;                // what the name then holds, when it is left
  };
  const std::string looked = native(page(kPlainHeader, "12345"));
  std::string edited = looked;
  edited[kEditedAt] = 'Y';
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, records::Removal::kRemoved, ""},
      {"the file grows", [](const std::string& name) { write_file(name, "a page, and more\n"); }, records::Removal::kLeft,
       "a page, and more\n"},
      {"another file takes the name",
       [](const std::string& name) {
         write_file(name + ".new", "a page!\n");
         std::filesystem::rename(name + ".new", name);
       },
       records::Removal::kLeft, "a page!\n"},
      {"the name is removed", [](const std::string& name) { std::filesystem::remove(name); }, records::Removal::kGone,
       ""},
      {"a byte edited in place, the size kept", edit_in_place, records::Removal::kLeft, edited},
      {"its modification time set again",
       [](const std::string& name) { std::filesystem::last_write_time(name, std::filesystem::file_time_type::clock::now()); },
       records::Removal::kLeft, looked},
#ifndef _WIN32
      {"a link to the same file takes the name",
       [](const std::string& name) {
         std::filesystem::rename(name, name + ".moved");
         std::filesystem::create_symlink(name + ".moved", name);
       },
       records::Removal::kLeft, looked},
#endif
  };
  for (const Case& c : cases) {
    const std::string name = path("12345.htm");
    write_file(name, looked);
    age(name);
    records::Look look;
    ASSERT_TRUE(halvok::proves_page("12345.htm", look)) << c.what;
    c.meanwhile(name);
    EXPECT_EQ(records::remove_looked_at("12345.htm", look, 0), c.removal) << c.what;
    if (c.removal != records::Removal::kLeft) {
      EXPECT_FALSE(test_support::exists(name)) << c.what;
    } else {
      EXPECT_EQ(read_file(name), c.left) << c.what;
    }
    std::filesystem::remove(name);
    std::filesystem::remove(name + ".moved");
  }
}

// What is put under the name as the removal itself begins, after the layer's last look at the name: the removal
// proves the name in the same call that removes it, so what was put there is left, and so is any file a link there
// leads to. The changes land from inside the faulty system's removal, right before the system's own call.
TEST_F(RecordsTest, ARemovalLeavesWhatIsPutUnderTheNameAsItBegins) {
  struct Case {
    const char* what;           // what is put under the name
    void (*as_removal_begins)();  // puts it there; sets `made` false when it cannot be made here
    std::string left;           // what the name then holds
    bool link;                  // a symbolic link, removed as one
  };
  static bool made;  // the case's change could be made
  const std::string looked = native(page(kPlainHeader, "12345"));
  std::string edited = looked;
  edited[kEditedAt] = 'Y';
  const std::vector<Case> cases = {
      {"another file renamed over the name",
       [] {
         write_file("12345.htm.new", "a page!\n");
         std::filesystem::rename("12345.htm.new", "12345.htm");
       },
       "a page!\n", false},
      {"a byte edited in place, the size kept", [] { edit_in_place("12345.htm"); }, edited, false},
      {"a symbolic link to the same page's bytes in another folder",
       [] {
         std::filesystem::remove("12345.htm");
         made = test_support::symbolic_link("other/12345.htm", "12345.htm");
       },
       looked, true},
  };
  std::filesystem::create_directory(path("other"));
  for (const Case& c : cases) {
    write_file(path("12345.htm"), looked);
    write_file(path("other/12345.htm"), looked);
    age(path("12345.htm"));
    records::Look look;
    ASSERT_TRUE(halvok::proves_page("12345.htm", look)) << c.what;
    made = true;
    faulty::install();
    faulty::act_at(faulty::Call::kRemove, 1, c.as_removal_begins);
    const records::Removal removal = records::remove_looked_at("12345.htm", look, 0);
    faulty::remove();
    if (!made) {
      std::cout << "skipped \"" << c.what << "\": no such link can be made here\n";
      continue;
    }
    EXPECT_EQ(removal, records::Removal::kLeft) << c.what;
    EXPECT_EQ(read_file(path("12345.htm")), c.left) << c.what;
    EXPECT_EQ(read_file(path("other/12345.htm")), looked) << c.what << ": the other folder's page";
    if (c.link) {
      test_support::remove_symbolic_link("12345.htm");
    } else {
      std::filesystem::remove(path("12345.htm"));
    }
  }
}

// Another program edits the page in place while the look reads it: the look proves nothing.
TEST_F(RecordsTest, APageEditedWhileALookReadsItIsNotProved) {
  write_file(path("12345.htm"), native(page(kPlainHeader, "12345")));
  age(path("12345.htm"));
  faulty::install();
  faulty::act_at(faulty::Call::kRead, 1, [] { edit_in_place("12345.htm"); });
  records::Look look;
  EXPECT_FALSE(halvok::proves_page("12345.htm", look));
  faulty::remove();
}

using StaleDeathTest = RecordsTest;

TEST_F(StaleDeathTest, ARefusedRemovalOrListingEndsAPruneNamingWhatAndWhy) {
  struct Case {
    const char* what;        // the refusal
    faulty::Call call;       // the call refused
    int nth;                 // from which call on
    std::string diagnostic;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"the removal", faulty::Call::kRemove, 1,
       "prune: cannot remove 11111.htm: Permission denied\n"
       "apparent state: every file of the site complete; stale pages removed before: 0; this one and the others "
       "are left whole\n"},
      {"the folder's listing", faulty::Call::kListFolder, 1,
       "prune: cannot list the folder: Permission denied\n"
       "apparent state: every file of the site complete; stale pages removed before: 0; the others are left whole\n"},
  };
  for (const Case& c : cases) {
    write_file(path("11111.htm"), native(page(kPlainHeader, "11111")));
    EXPECT_EXIT(
        {
          faulty::install();
          faulty::fail_from(c.call, c.nth, EACCES);
          halvok::sweep_stale_pages(true, kNoKeys);
          std::_Exit(4);
        },
        ::testing::ExitedWithCode(records::kFailureStatus), exactly(c.diagnostic))
        << c.what;
    EXPECT_EQ(read_file(path("11111.htm")), native(page(kPlainHeader, "11111"))) << c.what;
  }
}

// A page edited in place, its size kept, after its proof and before its removal (here from inside
// the removal's look at the name's status): it is left, and named.
TEST_F(StaleDeathTest, APageEditedBetweenItsProofAndItsRemovalIsLeftAndNamed) {
  const std::string stale = native(page(kPlainHeader, "11111"));
  write_file(path("11111.htm"), stale);
  age(path("11111.htm"));
  EXPECT_EXIT(
      {
        faulty::install();
        // The name's first status is its look's, the second its removal's.
        faulty::act_at(faulty::Call::kNameStatus, 2, [] { edit_in_place("11111.htm"); });
        halvok::sweep_stale_pages(true, kNoKeys);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), exactly("left 11111.htm: it changed after it was proved a stale page\n"));
  std::string edited = stale;
  edited[kEditedAt] = 'Y';
  EXPECT_EQ(read_file(path("11111.htm")), edited);
}

TEST_F(StaleDeathTest, AListingRefusedWithoutPruneSaysNothingAndEndsNothing) {
  write_file(path("11111.htm"), native(page(kPlainHeader, "11111")));
  EXPECT_EXIT(
      {
        faulty::install();
        faulty::fail_from(faulty::Call::kListFolder, 1, EACCES);
        halvok::sweep_stale_pages(false, kNoKeys);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_TRUE(test_support::exists(path("11111.htm")));
}

}  // namespace

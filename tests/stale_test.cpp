// Stale pages piece by piece, in this process: which names are named as a page, which bytes
// prove a page of the name's own key, what a look at a file of the folder sees and passes over,
// when a removal leaves a name alone, and how a refused removal or listing ends the run.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A page as the program writes one, with LF line ends: `header`, the title of `reference`, `entries`, the lines
// after them and the page end.
std::string page(const std::string& header, const std::string& reference, const std::string& entries = "<br>x\n") {
  return header + "\n<font size=6 color=\"#0000FF\"> &#" + reference + "; </font><P>\n" + entries +
         " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n"
         "<P><HR><P>26404 entries<BR>Test dictionary<BR>UTF-8<BR>test conversion<P>\n"
         " <a href=\"halvok_readme.htm\">Read me</a>\n"
         " </body></html>\n";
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

TEST_F(RecordsTest, APageIsProvedByItsHeaderItsOwnKeysTitleAndThePageEndLast) {
  std::string entries;
  for (int k = 0; k < 300; ++k) entries += "<br>entry " + std::to_string(k) + "\n";
  const std::string plain = page(kPlainHeader, "12345");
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
      {"a header declaring EUC-JP in lower case", "12345.htm", page(declaring("euc-jp"), "12345"), true},
      {"a key with blanks before it, less its blanks in the title", "  916.htm", page(kPlainHeader, "916"), true},
      {"a key with blanks after it", "916  .htm", page(kPlainHeader, "916"), true},
      {"a key with a blank inside", "12 3 .htm", page(kPlainHeader, "12 3"), true},
      {"a key of blanks, an empty reference", "     .htm", page(kPlainHeader, ""), true},
      {"a page longer than the first bytes a look keeps", "12345.htm", page(kPlainHeader, "12345", entries), true},
      {"the three lines alone", "12345.htm",
       kPlainHeader + "\n<font size=6 color=\"#0000FF\"> &#12345; </font><P>\n </body></html>\n", true},
      {"the title of another key", "12345.htm", page(kPlainHeader, "54321"), false},
      {"the title of a prefix of the key", "12345.htm", page(kPlainHeader, "1234"), false},
      {"the title keeping the key's blanks", "  916.htm", page(kPlainHeader, "  916"), false},
      {"a header without its leading blank", "12345.htm", page(kPlainHeader.substr(1), "12345"), false},
      {"a header declaring a label no browser knows", "12345.htm", page(declaring("x-halvok"), "12345"), false},
      {"a header declaring a label with a blank", "12345.htm", page(declaring(" UTF-8"), "12345"), false},
      {"a header declaring nothing", "12345.htm", page(declaring(""), "12345"), false},
      {"the header's last byte changed", "12345.htm", page(kPlainHeader.substr(0, kPlainHeader.size() - 1) + "p", "12345"),
       false},
      {"the page end's last byte changed", "12345.htm", plain.substr(0, plain.size() - 2) + "X\n", false},
      {"the last line end changed", "12345.htm", plain.substr(0, plain.size() - 1) + "X", false},
      {"the last line end missing", "12345.htm", plain.substr(0, plain.size() - 1), false},
      {"a line after the page end", "12345.htm", plain + "<br>more\n", false},
      {"the page end at the end of another line", "12345.htm",
       kPlainHeader + "\n<font size=6 color=\"#0000FF\"> &#12345; </font><P>\n<br>x </body></html>\n", false},
      {"the page end twice", "12345.htm", plain + " </body></html>\n", true},
      {"no page end", "12345.htm", kPlainHeader + "\n<font size=6 color=\"#0000FF\"> &#12345; </font><P>\n", false},
      {"the header and the page end alone", "12345.htm", kPlainHeader + "\n </body></html>\n", false},
      {"an empty file", "12345.htm", "", false},
      {"the other system's line ends", "12345.htm", other_line_ends(plain), false, true},
  };
  for (const Case& c : cases) {
    write_file(path(c.name.c_str()), c.as_is ? c.bytes : native(c.bytes));
    records::Look look;
    ASSERT_TRUE(records::look_at(c.name, look)) << c.what;
    EXPECT_EQ(halvok::proves_page(c.name, look), c.page) << c.what;
    std::filesystem::remove(path(c.name.c_str()));
  }
}

TEST_F(RecordsTest, ALookKeepsTheFirstAndLastBytesOfAFileOfAnySize) {
  for (const std::size_t size : {0u, 1u, 31u, 32u, 33u, 511u, 512u, 513u, 100000u}) {
    std::string bytes(size, ' ');
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('a' + k * 7 % 26);
    write_file(path("12345.htm"), bytes);
    records::Look look;
    ASSERT_TRUE(records::look_at("12345.htm", look)) << size;
    EXPECT_EQ(look.size, static_cast<std::int64_t>(size));
    const std::size_t head = size < 512 ? size : 512;
    const std::size_t tail = size < 32 ? size : 32;
    EXPECT_EQ(std::string(look.head, look.head_size), bytes.substr(0, head)) << size;
    EXPECT_EQ(std::string(look.tail, look.tail_size), bytes.substr(size - tail)) << size;
  }
}

TEST_F(RecordsTest, ALookPassesOverAnythingButARegularFileTheRunDidNotOpen) {
  write_file(path("plain.htm"), "bytes\n");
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
    EXPECT_EQ(records::look_at(name, look), seen) << name;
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

TEST_F(RecordsTest, ARemovalLeavesANameThatNoLongerReachesTheFileItsLookSaw) {
  struct Case {
    const char* what;                // what happens between the look and the removal
    void (*meanwhile)(const std::string& name);  // it
    bool removed;                    // the name is removed
    std::string left;                // what the name then holds, when it is left
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, true, ""},
      {"the file grows", [](const std::string& name) { write_file(name, "a page, and more\n"); }, false,
       "a page, and more\n"},
      {"another file takes the name",
       [](const std::string& name) {
         write_file(name + ".new", "a page!\n");
         std::filesystem::rename(name + ".new", name);
       },
       false, "a page!\n"},
      {"the name is removed", [](const std::string& name) { std::filesystem::remove(name); }, false, ""},
#ifndef _WIN32
      {"a link to the same file takes the name",
       [](const std::string& name) {
         std::filesystem::rename(name, name + ".moved");
         std::filesystem::create_symlink(name + ".moved", name);
       },
       false, "a page\n"},
#endif
  };
  for (const Case& c : cases) {
    const std::string name = path("12345.htm");
    write_file(name, "a page\n");
    records::Look look;
    ASSERT_TRUE(records::look_at("12345.htm", look)) << c.what;
    c.meanwhile(name);
    EXPECT_EQ(records::remove_looked_at("12345.htm", look, 0), c.removed) << c.what;
    if (c.removed || c.left.empty()) {
      EXPECT_FALSE(test_support::exists(name)) << c.what;
    } else {
      EXPECT_EQ(read_file(name), c.left) << c.what;
    }
    std::filesystem::remove(name);
    std::filesystem::remove(name + ".moved");
  }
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
          halvok::sweep_stale_pages(true, no_key);
          std::_Exit(4);
        },
        ::testing::ExitedWithCode(records::kFailureStatus), exactly(c.diagnostic))
        << c.what;
    EXPECT_EQ(read_file(path("11111.htm")), native(page(kPlainHeader, "11111"))) << c.what;
  }
}

TEST_F(StaleDeathTest, AListingRefusedWithoutPruneSaysNothingAndEndsNothing) {
  write_file(path("11111.htm"), native(page(kPlainHeader, "11111")));
  EXPECT_EXIT(
      {
        faulty::install();
        faulty::fail_from(faulty::Call::kListFolder, 1, EACCES);
        halvok::sweep_stale_pages(false, no_key);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_TRUE(test_support::exists(path("11111.htm")));
}

}  // namespace

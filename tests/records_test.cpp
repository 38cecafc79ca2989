// The record layer through its interface, in this process, on files in a temporary folder.
// Every failure ends the process, so failures are checked in death tests (a forked child).
#include "records/records.hpp"

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "faulty_system.hpp"
#include "records_fixture.hpp"
#include "records/diagnostic.hpp"
#include "records/bytes/line.hpp"
#include "records/system/os.hpp"
#include "records/system/signals.hpp"
#include "records/state.hpp"
#include "records/units.hpp"
#include "test_support.hpp"

namespace {

using records::Field;
using records_fixture::RecordsTest;
using records_fixture::str;
using test_support::native;
using test_support::read_file;
using test_support::write_file;

// The layer is started once for the whole test process, and begins again from nothing after
// every test that used it in this process: the files of one test's folder, whose numbers a later
// test's files may take, are never taken for files of the run by a later test.
class BeginAgainAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { records::begin_again(); }
};
class StartRecords : public ::testing::Environment {
 public:
  void SetUp() override {
    records::start();
    ::testing::UnitTest::GetInstance()->listeners().Append(new BeginAgainAfterEachTest);
  }
};
const auto* const kStarted = ::testing::AddGlobalTestEnvironment(new StartRecords);

// A set of units: from any unit on, the next one in the set, on either side of 64, and none
// past the last.
TEST(UnitSet, NextIsTheFirstUnitOfTheSetFromTheOneAskedOn) {
  for (const std::vector<int>& members : std::vector<std::vector<int>>{
           {}, {0}, {3, 8, 9, 24}, {63}, {64}, {63, 64}, {0, 1, 62, 63, 64, 65, 98, 99}, {99}, {5, 70}}) {
    records::UnitSet set;
    for (int unit : members) set.add(unit);
    for (int from = 0; from <= records::kUnitCount; ++from) {
      int expected = records::kUnitCount;
      for (int unit : members) {
        if (unit >= from) {
          expected = unit;
          break;
        }
      }
      EXPECT_EQ(set.next(from), expected) << "from " << from << " in a set of " << members.size();
    }
    std::vector<int> seen;
    for (int unit = set.next(0); unit < records::kUnitCount; unit = set.next(unit + 1)) seen.push_back(unit);
    EXPECT_EQ(seen, members);
    for (int unit : members) {
      EXPECT_TRUE(set.has(unit)) << unit;
      set.remove(unit);
      EXPECT_FALSE(set.has(unit)) << unit;
    }
    EXPECT_EQ(set.next(0), records::kUnitCount);
  }
}

TEST_F(RecordsTest, OpeningAMissingFileCreatesItEmpty) {
  records::open(7, "new.txt");
  records::close(7);
  EXPECT_TRUE(test_support::exists(path("new.txt")));
  EXPECT_EQ(read_file(path("new.txt")), "");
}

TEST_F(RecordsTest, TrailingBlanksOfTheNameAreRemovedLeadingAndInnerStay) {
  records::open(7, "a b.txt           ");
  records::write_list(7, {records::text("x")});
  records::close(7);
  records::open(7, " lead.txt  ");
  records::close(7);
  EXPECT_EQ(read_file(path("a b.txt")), native(" x\n"));
  EXPECT_TRUE(test_support::exists(path(" lead.txt")));
}

TEST_F(RecordsTest, AWrittenFileHoldsExactlyWhatWasWrittenShorterOrLonger) {
  struct Case {
    const char* what;                // the case
    std::string old_content;         // the file before
    std::vector<std::string> lines;  // texts written as formatted lines
    std::string expected;            // the file after close
    int cuts;                        // cuts the system was asked for
  };
  const std::string page_and_more(6000, 'o');  // old bytes past the first memory page
  const std::string longer_line(7000, 'n');    // a first write that covers them all
  const std::vector<Case> cases = {
      {"shorter than before: the old tail is cut", "0123456789\nabcdefghij\n", {"new"}, "new\n", 1},
      {"longer than before", "old\n", {"first line", "second line"}, "first line\nsecond line\n", 0},
      {"same length", "abc\n", {"xyz"}, "xyz\n", 0},
      {"one byte shorter than before: the last old byte is cut", "abcd\n", {"new"}, "new\n", 1},
      {"a first write over more than a memory page of old bytes is cut first", page_and_more + "\n",
       {longer_line}, longer_line + "\n", 1},
  };
  // Each case on a file of its own: the layer may remember the size it left a file at, and
  // this test, not the layer, writes the old content.
  int file_number = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(++file_number) + ".txt";
    write_file(path(name.c_str()), native(c.old_content));
    faulty::install();
    records::open(7, name);
    for (const std::string& line : c.lines) records::write_formatted(7, {records::lit(line)});
    records::close(7);
    EXPECT_EQ(faulty::count(faulty::Call::kTruncate), c.cuts) << c.what;
    faulty::remove();
    EXPECT_EQ(read_file(path(name.c_str())), native(c.expected)) << c.what;
  }
}

TEST_F(RecordsTest, AFileReopenedForWritingIsCutWhateverAnotherUnitDidToIt) {
  // Unit 9 writes and closes the file again and again; in between, unit 7 makes it longer.
  in_a_run_of_its_own([] {
    records::open(9, "scratch.txt");
    records::write_formatted(9, {records::lit("first")});
    records::close(9);
    records::open(9, "scratch.txt");
    records::write_formatted(9, {records::lit("again")});
    records::close(9);
    Field<12> back;
    records::open(8, "scratch.txt");
    records::read_formatted(8, {records::into(back)});
    records::close(8);
    EXPECT_EQ(str(back), "again       ");
    records::open(7, "scratch.txt");
    records::write_formatted(7, {records::lit("a much longer line from unit seven")});
    records::close(7);
    records::open(9, "scratch.txt");
    records::write_formatted(9, {records::lit("third")});
    records::close(9);
  });
  EXPECT_EQ(read_file(path("scratch.txt")), native("third\n"));
}

// ---- the size a unit left a file at, and what other units write to that file ----

// An open seam that refuses reading, as for a file that may only be written.
int refuse_reading(const char* name, records::OpenMode mode) {
  if (mode != records::OpenMode::kWriteOrCreate) {
    errno = EACCES;
    return -1;
  }
  return records::kSystemCalls.open(name, mode);
}

// Unit 9 opens `name`, writes one line and closes it.
void write_on_nine(const char* name, const char* line) {
  records::open(9, name);
  records::write_formatted(9, {records::lit(line)});
  records::close(9);
}

constexpr const char* kLongerLine = "a much longer line from unit seven";

TEST_F(RecordsTest, AFileUnitNineLeftIsCutWhenItWritesAgainWhateverUnitSevenWroteMeanwhile) {
  struct Case {
    const char* what;              // what unit 7 does in between
    void (*run)(const char* name); // the steps on units 9 and 7
    std::string expected;          // the file at the end
  };
  const std::vector<Case> cases = {
      {"unit 7, opened write-only, writes a longer line",
       [](const char* name) {
         write_on_nine(name, "first");
         records::os.open = refuse_reading;
         records::open(7, name);
         records::os = records::kSystemCalls;
         records::write_formatted(7, {records::lit(kLongerLine)});
         records::close(7);
         write_on_nine(name, "third");
       },
       "third\n"},
      {"unit 7 writes a longer line while unit 9 is open again",
       [](const char* name) {
         write_on_nine(name, "first");
         records::open(9, name);
         records::open(7, name);
         records::write_formatted(7, {records::lit(kLongerLine)});
         records::close(7);
         records::write_formatted(9, {records::lit("third")});
         records::close(9);
       },
       "third\n"},
      {"unit 9 writes and closes while unit 7 holds a longer line",
       [](const char* name) {
         write_on_nine(name, "first");
         records::open(7, name);
         records::write_formatted(7, {records::lit(kLongerLine)});
         write_on_nine(name, "third");
         records::close(7);
         write_on_nine(name, "a longer fourth");
       },
       "a longer fourth\n"},
  };
  int file_number = 0;
  for (const Case& c : cases) {
    const std::string name = "scratch" + std::to_string(++file_number) + ".txt";
    in_a_run_of_its_own([&c, &name] { c.run(name.c_str()); });
    EXPECT_EQ(read_file(path(name.c_str())), native(c.expected)) << c.what;
  }
}

TEST_F(RecordsTest, AFileOnlyReadIsNeverCut) {
  write_file(path("d.txt"), "one\ntwo\nthree\n");
  records::open(1, "d.txt");
  Field<3> f;
  records::read_formatted(1, {records::into(f)});
  records::close(1);
  EXPECT_EQ(str(f), "one");
  EXPECT_EQ(read_file(path("d.txt")), "one\ntwo\nthree\n");
}

// A small file written by one unit and read back by another, again and again (the scratch
// file's round trip for every page), is opened by the system twice in all and read from the
// system once: the handle stays open between its units, and a file known whole is read from
// what is known. It is written once at once, and once more when the run ends: each line in
// between is held back, and replaced by the next. Each read still gives the line written last.
TEST_F(RecordsTest, AFileWrittenAndReadBackAgainAndAgainIsOpenedTwiceReadOnceAndWrittenAtTheEnd) {
  const std::string file = path("round-trip.txt");
  in_a_run_of_its_own([&file] {
    faulty::install();
    for (int k = 0; k < 5; ++k) {
      const std::string line = "name" + std::to_string(k) + ".htm";
      records::open(9, "round-trip.txt");
      records::write_formatted(9, {records::lit(line)});
      records::close(9);
      records::open(8, "round-trip.txt");
      Field<9> back;
      records::read_formatted(8, {records::into(back)});
      records::close(8);
      EXPECT_EQ(str(back), line) << k;
    }
    EXPECT_EQ(faulty::count(faulty::Call::kOpen), 2);
    EXPECT_EQ(faulty::count(faulty::Call::kRead), 1);
    // Only the first line is written at once; each later one replaces the one held back before it.
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), 1);
    EXPECT_EQ(faulty::count(faulty::Call::kSeek), 1);  // back to the start, for the first handle kept
    EXPECT_EQ(faulty::count(faulty::Call::kTruncate), 0);
    EXPECT_EQ(read_file(file), native("name0.htm\n"));
  });
  EXPECT_EQ(read_file(file), native("name4.htm\n"));
}

// A line held back reaches the system before any other connection to its file begins: under its
// own name while the kept handle is with another unit (under another name the open is refused:
// ANameReachingAFileOfTheRunUnderAnotherNameIsRefusedNamingBoth). The file, longer before, is cut
// to the line.
TEST_F(RecordsTest, ALineHeldBackReachesTheFileBeforeAnotherConnectionToItBegins) {
  struct Case {
    const char* what;   // the other connection
    const char* other;  // the name unit 1 opens; null: the file's own, while unit 8 holds the kept handle
  };
  int file_number = 0;
  for (const Case& c : {Case{"under its own name", nullptr}}) {
    const std::string name = "held" + std::to_string(++file_number) + ".txt";
    write_on_nine(name.c_str(), "a first and longer line");
    Field<24> back;
    records::open(8, name);
    records::read_formatted(8, {records::into(back)});
    records::close(8);
    write_on_nine(name.c_str(), "second");
    ASSERT_EQ(read_file(path(name.c_str())), native("a first and longer line\n")) << c.what << ": not held back";
    std::string other = name;
    if (c.other != nullptr) {
      other = name + "." + c.other;
      std::error_code error;
      std::filesystem::create_hard_link(path(name.c_str()), path(other.c_str()), error);
      ASSERT_FALSE(error) << error.message();
    } else {
      records::open(8, name);
    }
    records::open(1, other);
    EXPECT_EQ(read_file(path(name.c_str())), native("second\n")) << c.what;
    records::read_formatted(1, {records::into(back)});
    EXPECT_EQ(str(back), "second                  ") << c.what;
    records::close(1);
    records::close(8);
  }
}

TEST_F(RecordsTest, OpeningTheSameFullNameAgainDoesNothing) {
  records::open(7, "s.txt");
  records::write_formatted(7, {records::lit("one")});
  records::open(7, "s.txt");  // same name at full width: still connected, position kept
  records::write_formatted(7, {records::lit("two")});
  records::close(7);
  EXPECT_EQ(read_file(path("s.txt")), native("one\ntwo\n"));
}

TEST_F(RecordsTest, ANameFieldWithTrailingBlanksClosesAndReopens) {
  in_a_run_of_its_own([] {
    records::open(7, "s.txt");
    records::write_formatted(7, {records::lit("one")});
    records::write_formatted(7, {records::lit("two")});
    records::open(7, "s.txt   ");  // closes (cut at its end) and opens again at the start
    records::write_formatted(7, {records::lit("ONE")});
    records::close(7);
  });
  EXPECT_EQ(read_file(path("s.txt")), native("ONE\n"));
}

TEST_F(RecordsTest, ATransferOnAnUnconnectedUnitUsesFortDotTheUnitNumber) {
  records::write_list(3, {records::text("to fort")});
  records::write_formatted(3, {records::lit("second")});
  records::close(3);
  EXPECT_EQ(read_file(path("fort.3")), native(" to fort\nsecond\n"));
  write_file(path("fort.2"), "from fort\n");
  Field<4> f;
  records::read_formatted(2, {records::into(f)});
  records::close(2);
  EXPECT_EQ(str(f), "from");
}

TEST_F(RecordsTest, ReadsPadShortLinesSkipLongOnesAndTakeCrLfAsOneLineEnd) {
  write_file(path("r.txt"),
             "ab\n"                 // shorter than the layout
             "\n"                   // empty
             "abcdefghijklmnop\n"   // longer: the rest is passed over
             "abcdefgh\r\n"         // exactly the width, CR LF
             "ab\r\n"               // short, CR LF
             "abcdefg\r\n"          // one column short, CR LF: the CR is the line end, not column 8
             "a\rb\n"               // a CR not before a line feed is text
             "abcdefg\r\r\n"        // one CR is text, the one before the LF is the line end
             "\r\n"                 // empty, CR LF: the CR is the line end, not column 1
             "last1234");           // last line without a line end, full width
  const std::vector<std::string> expected = {"ab      ", "        ", "abcdefgh", "abcdefgh", "ab      ",
                                             "abcdefg ", "a\rb     ", "abcdefg\r", "        ", "last1234"};
  records::open(1, "r.txt");
  for (const std::string& want : expected) {
    Field<3> a;
    Field<5> b;
    records::read_formatted(1, {records::into(a), records::into(b)});
    EXPECT_EQ(str(a) + str(b), want);
  }
  records::close(1);
}

// A UTF-8 byte order mark that begins a file read from its start is no part of line 1; anywhere
// else, or in a file this process wrote, its bytes are text.
TEST_F(RecordsTest, AByteOrderMarkAtTheStartOfAFileIsNotPartOfLineOne) {
  struct Case {
    const char* what;                    // the case
    std::string content;                 // the file's bytes
    std::vector<std::string> expected;   // the lines read, at the layout's width of 8
  };
  const std::string mark = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"before a short line", mark + "abc\nnext\n", {"abc     ", "next    "}},
      {"before a full-width line and CR LF", mark + "abcdefgh\r\nnext\r\n", {"abcdefgh", "next    "}},
      {"before a line longer than the layout", mark + "abcdefghijk\nnext\n", {"abcdefgh", "next    "}},
      {"before an empty line", mark + "\nnext\n", {"        ", "next    "}},
      {"before a last line without its line end", mark + "abcdefgh", {"abcdefgh"}},
      {"at the start of line 2", "abc\n" + mark + "def\n", {"abc     ", mark + "def  "}},
      {"two marks: the second is text", mark + mark + "ab\n", {mark + "ab   "}},
      {"the first two bytes of a mark", "\xEF\xBB" "abc\n", {"\xEF\xBB" "abc   "}},
      {"a NUL in a line of text", std::string("ab\0cd\n", 6), {std::string("ab\0cd   ", 8)}},
      {"a line of NULs", std::string(8, '\0') + "\n", {std::string(8, '\0')}},
  };
  for (const Case& c : cases) {
    write_file(path("bom.txt"), c.content);
    records::open(1, "bom.txt");
    for (const std::string& want : c.expected) {
      Field<8> f;
      records::read_formatted(1, {records::into(f)});
      EXPECT_EQ(str(f), want) << c.what;
    }
    records::close(1);
  }

  // Bytes a system hands over one at a time are looked at as a whole.
  write_file(path("slow.txt"), mark + "abc\n");
  records::os.read = [](int handle, void* buffer, std::size_t count) {
    return records::kSystemCalls.read(handle, buffer, count < 1 ? count : 1);
  };
  Field<2> narrow;
  records::open(1, "slow.txt");
  records::read_formatted(1, {records::into(narrow)});
  records::close(1);
  records::os = records::kSystemCalls;
  EXPECT_EQ(str(narrow), "ab");

  // A file this process wrote holds its own bytes: a name that begins with the mark reads back whole.
  records::open(9, "name.txt");
  records::write_formatted(9, {records::lit(mark + "12.htm")});
  records::close(9);
  Field<12> name;
  records::open(8, "name.txt");
  records::read_formatted(8, {records::into(name)});
  records::close(8);
  EXPECT_EQ(str(name), mark + "12.htm   ");

  // Line 1 rewritten with its own bytes, then line 2 read: the mark there is text.
  write_file(path("again.txt"), native("line1\n") + mark + native("line2\n"));
  records::open(7, "again.txt");
  records::write_formatted(7, {records::lit("line1")});
  Field<10> second;
  records::read_formatted(7, {records::into(second)});
  records::close(7);
  EXPECT_EQ(str(second), mark + "line2  ");
  EXPECT_EQ(read_file(path("again.txt")), native("line1\n") + mark + native("line2\n"));
}

TEST_F(RecordsTest, AVeryLongLineIsPassedOverAcrossManyReads) {
  std::string content = "key" + std::string(300000, 'x') + "\nnext\n";
  write_file(path("long.txt"), content);
  records::open(1, "long.txt");
  Field<3> f;
  records::read_formatted(1, {records::into(f)});
  EXPECT_EQ(str(f), "key");
  Field<4> g;
  records::read_formatted(1, {records::into(g)});
  EXPECT_EQ(str(g), "next");
  records::close(1);
}

// A read says how many columns its line had, the rest passed over counted too; after the last line
// a caller reads, the lines left are counted up to the end of a regular file, the size it had when
// opened telling where that is.
TEST_F(RecordsTest, AReadTellsItsLinesColumnsAndTheLinesLeftAreCountedToTheEnd) {
  write_file(path("r.txt"), "ab\nabcdefghij\r\n" + std::string(65540, 'x') + "\nlast\n\nend");
  records::open(1, "r.txt");
  Field<4> f;
  EXPECT_EQ(records::read_formatted(1, {records::into(f)}), 2u);
  EXPECT_EQ(records::read_formatted(1, {records::into(f)}), 10u);
  EXPECT_EQ(records::read_formatted(1, {records::into(f)}), 65540u);
  const records::LinesLeft left = records::lines_left(1);
  EXPECT_EQ(left.lines, 3);
  EXPECT_FALSE(left.at_least);
  // The count read nothing that a later read misses.
  EXPECT_EQ(records::read_formatted(1, {records::into(f)}), 4u);
  EXPECT_EQ(str(f), "last");
  EXPECT_EQ(records::lines_left(1).lines, 2);
  EXPECT_EQ(records::read_formatted(1, {records::into(f)}), 0u);
  EXPECT_EQ(records::lines_left(1).lines, 1);
  records::close(1);
  // Of a unit that is not connected, or above 99: nothing.
  EXPECT_EQ(records::lines_left(1).lines, 0);
  EXPECT_EQ(records::lines_left(100).lines, 0);
}

TEST_F(RecordsTest, AClaimOfANameTheOpenTakesOpensNothing) {
  records::claim(3, "good.htm  ", {"a line never told"});
  records::claim(24, "cindex.html");
  EXPECT_FALSE(test_support::exists(path("good.htm")));
  EXPECT_FALSE(test_support::exists(path("cindex.html")));
}

TEST_F(RecordsTest, AVisibleLineShowsControlBytesAsEscapesAndEndsInTheLineEnd) {
  EXPECT_EQ(records::visible_line({"a\x01", std::string_view("b\0\x7f\n", 4), "\xc3\xa9 \"q\""}),
            std::string("a\\x01b\\0\\x7f\\x0a\xc3\xa9 \"q\"") + std::string(records::kLineEnd));
}

TEST_F(RecordsTest, ChangingDirectionWritesAndReadsAtTheCurrentPosition) {
  // Read a line, then write: the file is cut where the writing begins, and the write follows.
  write_file(path("c.txt"), native("line one\nline two\nline three\n"));
  records::open(7, "c.txt");
  Field<8> f;
  records::read_formatted(7, {records::into(f)});
  records::write_formatted(7, {records::lit("LINE TWO")});
  records::close(7);
  EXPECT_EQ(read_file(path("c.txt")), native("line one\nLINE TWO\n"));

  // Write a line, then read: the read starts after what was written, where the cut made
  // before the write left the end of the file (AReadAfterWritingMeetsTheEndTheCutMade).
}

// ---- an open seam that refuses update access, as for a read-only file ----

int refuse_update(const char* name, records::OpenMode mode) {
  if (mode != records::OpenMode::kRead) {
    errno = EACCES;
    return -1;
  }
  return records::kSystemCalls.open(name, mode);
}

TEST_F(RecordsTest, AReadOnlyFileIsOpenedForReading) {
  write_file(path("ro.txt"), "readable\n");
  records::os.open = refuse_update;
  records::open(1, "ro.txt");
  Field<8> f;
  records::read_formatted(1, {records::into(f)});
  records::close(1);
  EXPECT_EQ(str(f), "readable");
}

// ---- calls interrupted by a signal are made again ----

using RecordsDeathTest = RecordsTest;

// A call that fails ends the process, so each case runs in a child that says by its status how it went.
TEST_F(RecordsDeathTest, AnOpenReadCutOrWriteInterruptedBySignalsIsMadeAgain) {
  const std::vector<faulty::Call> cases = {faulty::Call::kOpen, faulty::Call::kRead, faulty::Call::kTruncate,
                                           faulty::Call::kWrite};
  for (const faulty::Call call : cases) {
    write_file(path("long.txt"), std::string(100, 'x') + "\n" + std::string(100, 'y') + "\n");
    EXPECT_EXIT(
        {
          faulty::install();
          faulty::interrupt(call, 3);
          records::open(3, "long.txt");
          Field<4> first;
          records::read_formatted(3, {records::into(first)});
          records::write_formatted(3, {records::lit("short")});
          records::close(3);
          const bool whole = str(first) == "xxxx" &&
                             read_file("long.txt") == std::string(100, 'x') + "\n" + native("short\n");
          std::_Exit(faulty::interruptions_left(call) == 0 && whole ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "^$")
        << faulty::name(call);
  }
}

// A file is cut where writing begins, before its first bytes go out: the old lines past that
// point are gone, so a read after writing on the same unit meets the end of the file.
TEST_F(RecordsDeathTest, AReadAfterWritingMeetsTheEndTheCutMade) {
  write_file(path("d.txt"), native("aaaa\nbbbb\ncccc\n"));
  EXPECT_EXIT(
      {
        records::open(7, "d.txt");
        records::write_formatted(7, {records::lit("AAAA")});
        Field<4> g;
        records::read_formatted(7, {records::into(g)});
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^fmt: end of file\n"
      "apparent state: unit 7 named d\\.txt\n"
      "layout of the line read: field\\(4\\)\n"
      "lately reading: line 2 of the file was being read\n$");
  EXPECT_EQ(read_file(path("d.txt")), native("AAAA\n"));
}

// The line held back last fails as the run ends: the diagnostic names the unit that wrote
// it, the status tells the failure, and the file keeps the line it held, whole.
TEST_F(RecordsDeathTest, ALineHeldBackThatCannotBeWrittenWhenTheRunEndsEndsItWithADiagnostic) {
  EXPECT_EXIT(
      {
        for (const char* line : {"name0.htm", "name1.htm", "name2.htm"}) {
          records::open(9, "held.txt");
          records::write_formatted(9, {records::lit(line)});
          records::close(9);
          records::open(8, "held.txt");
          records::close(8);
        }
        faulty::install();
        faulty::fail_from(faulty::Call::kWrite, 1, ENOSPC);
        records::finish();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^close: No space left on device\napparent state: unit 9 named held\\.txt\n");
  EXPECT_EQ(read_file(path("held.txt")), native("name0.htm\n"));
}

// A file that may only be read is compared like any other: written with its own bytes it needs
// no write access and is left as it is; a byte that must change is refused.
TEST_F(RecordsDeathTest, WritingAReadOnlyFileIsCantWriteFileOnlyWhereABytesMustChange) {
  write_file(path("ro.txt"), native(" readable\n"));
  EXPECT_EXIT(
      {
        records::os.open = refuse_update;
        records::open(3, "ro.txt");
        records::write_list(3, {records::text("no")});
        records::close(3);
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^list output start: can't write file\n"
      "apparent state: unit 3 named ro\\.txt\n"
      "items of the list line: text\\(2\\)\n"
      "ro\\.txt could be opened only for reading: Permission denied\n$");
  EXPECT_EQ(read_file(path("ro.txt")), native(" readable\n"));
  in_a_run_of_its_own([] {
    records::os.open = refuse_update;
    records::open(3, "ro.txt");
    records::write_list(3, {records::text("readable")});
    records::close(3);
    records::os = records::kSystemCalls;
  });
  EXPECT_EQ(read_file(path("ro.txt")), native(" readable\n"));
}

// A change of direction a file could not be opened for says which file, what it could be opened
// for, and why not for the other; of a direction it was never used in it says nothing.
TEST_F(RecordsDeathTest, AFileOpenedForOneDirectionOnlySaysWhyNotTheOther) {
  write_file(path("ro.txt"), "readable\n");
  write_file(path("wo.txt"), "old\n");
  struct Case {
    const char* what;        // the case
    void (*run)();           // what the child does
    const char* diagnostic;  // the whole of standard error, as a pattern
  };
  const Case cases[] = {
      {"a formatted write after a line read",
       [] {
         records::os.open = refuse_update;
         records::open(3, "ro.txt");
         Field<8> f;
         records::read_formatted(3, {records::into(f)});
         records::write_formatted(3, {records::lit("no")});
         records::close(3);
       },
       "^write start: can't write file\n"
       "apparent state: unit 3 named ro\\.txt\n"
       "layout of the formatted line: \"no\"\n"
       "lately writing: line 2 of the file was being written\n"
       "ro\\.txt could be opened only for reading: Permission denied\n$"},
      {"a read of a file only written",
       [] {
         records::os.open = refuse_reading;
         records::open(3, "wo.txt");
         Field<5> f;
         records::read_formatted(3, {records::into(f)});
       },
       "^read start: can't read file\n"
       "apparent state: unit 3 named wo\\.txt\n"
       "layout of the line read: field\\(5\\)\n"
       "wo\\.txt could be opened only for writing: Permission denied\n$"},
      {"a read after a line written",
       [] {
         records::os.open = refuse_reading;
         records::open(3, "wo.txt");
         records::write_list(3, {records::text("new")});
         Field<5> f;
         records::read_formatted(3, {records::into(f)});
       },
       "^read start: can't read file\n"
       "apparent state: unit 3 named wo\\.txt\n"
       "layout of the line read: field\\(5\\)\n"
       "lately writing: 1 lines written, then a read began\n"
       "wo\\.txt could be opened only for writing: Permission denied\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic) << c.what;
  }
}

// A formatted line assembled before is written, counted and told as its layout is.
TEST_F(RecordsTest, AnAssembledFormattedLineIsWrittenAsItsLayoutIs) {
  const Field<6> padded = {'a', 'b', ' ', ' ', ' ', ' '};
  records::open(3, "laid.txt");
  records::write_formatted(3, {records::lit("<P>"), records::field(padded), records::lit("<BR>")});
  records::write_formatted(3, {records::lit("x")});
  records::close(3);
  records::open(3, "assembled.txt");
  records::write_formatted_assembled(3, {records::lit("<P>"), records::field(padded), records::lit("<BR>")},
                                     "<P>ab    <BR>");
  records::write_formatted_assembled(3, {records::lit("x")}, "x");
  records::close(3);
  EXPECT_EQ(read_file(path("laid.txt")), native("<P>ab    <BR>\nx\n"));
  EXPECT_EQ(read_file(path("assembled.txt")), native("<P>ab    <BR>\nx\n"));
}

TEST_F(RecordsDeathTest, AFailedAssembledLineIsToldByItsLayout) {
  write_file(path("ro.txt"), "readable\n");
  EXPECT_EXIT(
      {
        records::os.open = refuse_update;
        records::open(3, "ro.txt");
        Field<8> f;
        records::read_formatted(3, {records::into(f)});
        records::write_formatted_assembled(3, {records::lit("n"), records::lit("o")}, "no");
        records::close(3);
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^write start: can't write file\n"
      "apparent state: unit 3 named ro\\.txt\n"
      "layout of the formatted line: \"n\", \"o\"\n"
      "lately writing: line 2 of the file was being written\n"
      "ro\\.txt could be opened only for reading: Permission denied\n$");
}

// A block of lines assembled before is written and counted as its lines one by one are: on a unit
// already writing (put whole), on one whose writing it begins, and on an unconnected one.
TEST_F(RecordsTest, AnAssembledBlockIsWrittenAsItsLinesAre) {
  const Field<6> padded = {'a', 'b', ' ', ' ', ' ', ' '};
  const records::Out stats[] = {records::lit("<P>"), records::field(padded), records::lit("<BR>")};
  const records::Item read_me[] = {records::text("read me")};
  const records::Item end[] = {records::text("</html>")};
  const records::BlockLine lines[] = {{stats, {}, 13}, {{}, read_me, 8}, {{}, end, 8}};
  const std::string block = native("<P>ab    <BR>\n read me\n </html>\n");
  const std::string expected = native(" first\n") + block + block;
  records::open(3, "block.txt");
  records::write_list(3, {records::text("first")});
  records::write_block(3, lines, block);
  records::write_block(3, lines, block);
  records::close(3);
  EXPECT_EQ(read_file(path("block.txt")), expected);
  records::open(3, "begun.txt");
  records::write_block(3, lines, block);
  records::write_block(3, lines, block);
  records::close(3);
  EXPECT_EQ(read_file(path("begun.txt")), block + block);
  records::write_block(7, lines, block);
  records::close(7);
  EXPECT_EQ(read_file(path("fort.7")), block);
}

// Three list lines of "one" as a block, on `unit`.
void write_three_ones(int unit) {
  const records::Item one[] = {records::text("one")};
  const records::BlockLine lines[] = {{{}, one, 4}, {{}, one, 4}, {{}, one, 4}};
  records::write_block(unit, lines, native(" one\n one\n one\n"));
}

// A formatted line "no" and a list line "yes" as a block, on `unit`.
void write_no_and_yes(int unit) {
  const records::Out no[] = {records::lit("n"), records::lit("o")};
  const records::Item yes[] = {records::text("yes")};
  const records::BlockLine lines[] = {{no, {}, 2}, {{}, yes, 4}};
  records::write_block(unit, lines, native("no\n yes\n"));
}

// What a hook saw of unit 3 each time the signals were looked at: its lines and the bytes it held.
std::vector<std::pair<long, std::size_t>> seen_at_signal;
void note_unit_3(records::Signal) {
  const records::Unit& unit = records::run_state.units[3];
  seen_at_signal.push_back({unit.lines, unit.file.output.bytes.size});
}

// A block put whole still looks at the signals before each of its lines, and each line joins the
// bytes held and is counted only after that look: a run that ends there holds the lines before.
TEST_F(RecordsTest, ABlocksLinesJoinTheBytesHeldOneByOneAfterTheLookAtTheSignals) {
  records::open(3, "signals.txt");
  records::write_list(3, {records::text("first")});
  seen_at_signal.clear();
  const records::SignalHook before = records::set_signal_hook(note_unit_3);
  records::watch.pending = static_cast<int>(records::Signal::kInterrupt) + 1;
  write_three_ones(3);
  records::watch.pending = 0;
  records::set_signal_hook(before);
  records::close(3);
  const std::size_t first = native(" first\n").size();
  const std::size_t one = native(" one\n").size();
  const std::vector<std::pair<long, std::size_t>> expected = {{1, first}, {2, first + one}, {3, first + 2 * one}};
  EXPECT_EQ(seen_at_signal, expected);
  EXPECT_EQ(read_file(path("signals.txt")), native(" first\n one\n one\n one\n"));
}

// A block's lines count one each: a failure after it tells them all.
// A block whose first line cannot be written fails there, told by that line's layout.
TEST_F(RecordsDeathTest, AFailedBlockIsToldByTheLineThatFailed) {
  write_file(path("ro.txt"), "readable\n");
  EXPECT_EXIT(
      {
        records::os.open = refuse_update;
        records::open(3, "ro.txt");
        Field<8> f;
        records::read_formatted(3, {records::into(f)});
        write_no_and_yes(3);
        records::close(3);
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^write start: can't write file\n"
      "apparent state: unit 3 named ro\\.txt\n"
      "layout of the formatted line: \"n\", \"o\"\n"
      "lately writing: line 2 of the file was being written\n"
      "ro\\.txt could be opened only for reading: Permission denied\n$");
}

// A close the system refuses is told of the unit as it stood connected, its lines out: a block's
// lines count one each, as lines written one by one do.
TEST_F(RecordsDeathTest, AFailedCloseTellsTheUnitAsItWasConnectedABlocksLinesOneEach) {
  struct Case {
    const char* what;        // the lines written
    void (*write)();         // how, on unit 3
    const char* diagnostic;  // the whole of standard error, as a pattern
  };
  const Case cases[] = {
      {"two lines one by one",
       [] {
         records::write_list(3, {records::text("one")});
         records::write_list(3, {records::text("two")});
       },
       "^close: Input/output error\n"
       "apparent state: unit 3 named c\\.txt\n"
       "lately writing: 2 lines written, then the unit was closed\n$"},
      {"a line, then a block of three",
       [] {
         records::write_list(3, {records::text("first")});
         write_three_ones(3);
       },
       "^close: Input/output error\n"
       "apparent state: unit 3 named c\\.txt\n"
       "lately writing: 4 lines written, then the unit was closed\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          faulty::install();
          records::open(3, "c.txt");
          c.write();
          faulty::fail_from(faulty::Call::kClose, 1, EIO);
          records::close(3);
        },
        ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic)
        << c.what;
  }
}

TEST_F(RecordsDeathTest, TheDiagnosticsNameTheOperationTheUnitAndTheLine) {
  write_file(path("two.txt"), "first\nsecond\n");
  write_file(path("part.txt"), "full-width\nshort");
  struct Case {
    const char* what;         // the case
    void (*run)();            // what the child does
    const char* diagnostic;   // the whole of standard error, as a pattern
  };
  const std::vector<Case> cases = {
      {"a read after the last line",
       [] {
         Field<5> f;
         records::open(1, "two.txt");
         for (int k = 0; k < 3; ++k) records::read_formatted(1, {records::into(f), records::skip(1)});
       },
       "^fmt: end of file\n"
       "apparent state: unit 1 named two\\.txt\n"
       "layout of the line read: field\\(5\\), skip\\(1\\)\n"
       "lately reading: line 3 of the file was being read\n$"},
      {"a last line without a line end that is too short",
       [] {
         Field<10> f;
         records::open(1, "part.txt");
         records::read_formatted(1, {records::into(f)});
         records::read_formatted(1, {records::into(f)});
       },
       "^fmt: end of file\n"
       "apparent state: unit 1 named part\\.txt\n"
       "layout of the line read: field\\(10\\)\n"
       "lately reading: line 2 of the file was being read\n$"},
      {"a read after a full last line without its line end",
       [] {
         Field<5> f;
         write_file("full.txt", "abcde");
         records::open(1, "full.txt");
         records::read_formatted(1, {records::into(f)});
         records::read_formatted(1, {records::into(f)});
       },
       "^read start: end of file\napparent state: unit 1 named full\\.txt\n"},
      {"a read of a file just created", [] {
         Field<5> f;
         records::open(1, "none.txt");
         records::read_formatted(1, {records::into(f)});
       },
       "^fmt: end of file\napparent state: unit 1 named none\\.txt\n"},
      {"unit above 99", [] { records::open(100, "x.txt"); },
       "^open: illegal unit number\napparent state: unit 100 named x\\.txt\n"
       "lately neither read nor written: the unit was not connected\n$"},
      {"transfer on unit above 99", [] { records::write_list(123, {records::text("x")}); },
       "^lio: illegal unit number\napparent state: unit 123 \\(unnamed\\)\n"},
      {"a blank name", [] { records::open(7, "      "); },
       "^open: null file name\napparent state: unit 7 \\(unnamed\\)\n"},
      {"a name with a slash", [] { records::open(3, "../ab.htm"); },
       "^open: the file name holds a '/': files are opened in the working folder only\n"
       "apparent state: unit 3 named \\.\\./ab\\.htm\n"},
      {"a name with a NUL", [] { records::open(3, std::string_view("12\0 4.htm", 9)); },
       "^open: the file name holds a NUL byte\napparent state: unit 3 named 12\\\\0 4\\.htm\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic) << c.what;
  }
  EXPECT_FALSE(test_support::exists(folder_.path + "/../ab.htm"));
}

// A name the open would refuse ends the run when it is claimed, as its open would, with the
// caller's lines after the diagnostic; nothing is created.
TEST_F(RecordsDeathTest, AClaimOfANameTheOpenRefusesEndsTheRunWithTheCallersLines) {
  struct Case {
    const char* what;        // the case
    void (*run)();           // what the child does
    const char* diagnostic;  // the whole of standard error, as a pattern
  };
  const std::vector<Case> cases = {
      {"a slash", [] { records::claim(3, "1/2  .htm", {"key \"1/2  \" on line 7"}); },
       "^open: the file name holds a '/': files are opened in the working folder only\n"
       "apparent state: unit 3 named 1/2  \\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "key \"1/2  \" on line 7\n$"},
      {"a device, a control byte in the caller's line", [] { records::claim(3, "nul  .htm", {"a\x01" "b", "c"}); },
       "^open: the file name is a device's name on Windows\n"
       "apparent state: unit 3 named nul  \\.htm\n"
       "lately neither read nor written: the unit was not connected\n"
       "a\\\\x01b\nc\n$"},
      {"a blank name", [] { records::claim(7, "     ", {"seven"}); },
       "^open: null file name\napparent state: unit 7 \\(unnamed\\)\n"
       "lately neither read nor written: the unit was not connected\nseven\n$"},
      {"a name too long", [] { records::claim(3, std::string(300, 'n') + ".htm", {"long"}); },
       "^open: File name too long\napparent state: unit 3 named n+\n"
       "lately neither read nor written: the unit was not connected\nlong\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic) << c.what;
  }
  EXPECT_TRUE(test_support::list_folder(folder_.path).empty());
}

// The seam's answers when the folder cannot be held for this run.
int held_by_4242(bool, long* holder) {
  *holder = 4242;
  errno = EAGAIN;
  return -1;
}
int held_untold(bool, long* holder) {
  *holder = 0;
  errno = EAGAIN;
  return -1;
}
int no_locks(bool, long* holder) {
  *holder = 0;
  errno = ENOLCK;
  return -1;
}
int folder_held(bool, long* holder) {
  *holder = 0;
  return 0;
}
// And when the first file's lock cannot be had.
int file_locked(const char*, bool, long*) {
  errno = EAGAIN;
  return -1;
}
int file_unlockable(const char*, bool, long*) {
  errno = EIO;
  return -1;
}
int file_locked_by_77(const char*, bool, long* holder) {
  *holder = 77;
  return records::kHeldByAnotherProgram;
}
int file_locked_by_untold(const char*, bool, long* holder) {
  *holder = 0;
  return records::kHeldByAnotherProgram;
}

TEST_F(RecordsDeathTest, AFolderThatCannotBeHeldEndsTheRunBeforeAnyFile) {
  struct Case {
    const char* what;                          // the seam's answer
    int (*hold)(bool, long* holder);           // the call in place of the system's
    int (*hold_file)(const char*, bool, long*);  // and for the first file's lock, null for the system's
    const char* diagnostic;                    // the whole of standard error, as a pattern
  };
  const std::vector<Case> cases = {
      {"another run, its process told", held_by_4242, nullptr,
       "^start: another run holds this folder: process 4242\n"
       "apparent state: no file opened; one run at a time in a folder\n$"},
      {"another run, untold", held_untold, nullptr,
       "^start: another run holds this folder\n"
       "apparent state: no file opened; one run at a time in a folder\n$"},
      {"a system that cannot hold it", no_locks, nullptr, "^start: this run cannot hold its folder: .+\n"},
      {"the folder held, the first file locked by another", folder_held, file_locked,
       "^start: another run holds this folder\n"
       "apparent state: no file opened; one run at a time in a folder\n$"},
      {"the folder held, the first file's lock refused", folder_held, file_unlockable,
       "^start: this run cannot hold its folder: .+\n"
       "apparent state: no file opened; one run at a time in a folder\n$"},
      {"the folder held, another program's write lock on the first file, its process told", folder_held,
       file_locked_by_77,
       "^start: another program holds a write lock on first\\.txt: process 77\n"
       "apparent state: no file opened; run again once that program lets the file go\n$"},
      {"the folder held, another program's write lock on the first file, untold", folder_held,
       file_locked_by_untold,
       "^start: another program holds a write lock on first\\.txt\n"
       "apparent state: no file opened; run again once that program lets the file go\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          records::os.hold_folder = c.hold;
          if (c.hold_file != nullptr) records::os.hold_file = c.hold_file;
          records::hold_folder("first.txt");
          records::open(7, "after.txt");
        },
        ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic)
        << c.what;
  }
  EXPECT_FALSE(test_support::exists(path("after.txt")));
}

TEST_F(RecordsDeathTest, ANameReachingAFileOfTheRunUnderAnotherNameIsRefusedNamingBoth) {
  // Written on unit 9 as "first.txt", then reached through a hard link "second.txt".
  const auto write_then_link = [] {
    records::open(9, "first.txt");
    records::write_formatted(9, {records::lit("first")});
    records::close(9);
    std::error_code error;
    std::filesystem::create_hard_link("first.txt", "second.txt", error);
    if (error) std::exit(3);
  };
  EXPECT_EXIT(
      {
        write_then_link();
        records::open(3, "second.txt");
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^open: the file system takes this name for another that this run wrote: one file for both\n"
      "apparent state: unit 3 named second\\.txt\n"
      "lately neither read nor written: the unit was not connected\n"
      "second\\.txt and first\\.txt are one file\n$");
  EXPECT_EQ(read_file(path("first.txt")), native("first\n"));
  // A file only read, as the dictionary is, counts as much: here while it is still open.
  write_file(path("read.txt"), "read\n");
  EXPECT_EXIT(
      {
        std::error_code error;
        std::filesystem::create_hard_link("read.txt", "read-link.txt", error);
        if (error) std::exit(3);
        records::open(1, "read.txt");
        records::open(9, "read-link.txt");
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^open: the file system takes this name for another that this run opened: one file for both\n"
      "apparent state: unit 9 named read-link\\.txt\n"
      "lately neither read nor written: the unit was not connected\n"
      "read-link\\.txt and read\\.txt are one file\n$");
  EXPECT_EQ(read_file(path("read.txt")), "read\n");
  // The same name again, on any unit, is no collision.
  EXPECT_EXIT(
      {
        records::open(3, "first.txt");
        records::write_formatted(3, {records::lit("again")});
        records::close(3);
        records::open(7, "first.txt");
        records::close(7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// UTF-16 text in the first line of a file read from its start is refused at that line.
TEST_F(RecordsDeathTest, AFirstLineOfUtf16TextIsRefused) {
  auto utf16 = [](std::string_view text, bool big_endian) {
    std::string bytes;
    for (char c : text) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  struct Case {
    const char* what;     // the case
    std::string content;  // the file's bytes
  };
  const std::vector<Case> cases = {
      {"little-endian after its byte order mark", "\xFF\xFE" + utf16("title\r\nitem\r\n", false)},
      {"big-endian after its byte order mark", "\xFE\xFF" + utf16("title\nitem\n", true)},
      {"little-endian without a byte order mark", utf16("title\r\nitem\r\n", false)},
      {"big-endian without a byte order mark", utf16("title\nitem\n", true)},
      {"a line longer than the layout", utf16("a much longer title than five\n", false)},
      {"a one-character line", utf16("t\n", true)},
      {"only the byte order mark", "\xFF\xFE"},
  };
  for (const Case& c : cases) {
    write_file(path("u16.txt"), c.content);
    EXPECT_EXIT(
        {
          records::open(2, "u16.txt");
          Field<5> f;
          records::read_formatted(2, {records::into(f)});
        },
        ::testing::ExitedWithCode(records::kFailureStatus),
        "^fmt: the file is UTF-16 text; save it as UTF-8 \\(or in its own 8-bit encoding\\) and run again\n"
        "apparent state: unit 2 named u16\\.txt\n"
        "layout of the line read: field\\(5\\)\n"
        "lately reading: line 1 of the file was being read\n$")
        << c.what;
  }
}

// A unit told what its file must hold says, at the end of the file, what was there and what
// must be; each case runs in a child, so the note never reaches another test.
TEST_F(RecordsDeathTest, AFileToldWhatItMustHoldSaysAtItsEndWhatItLacks) {
  write_file(path("list.txt"), "title\nitem one\n");
  write_file(path("empty.txt"), "");
  write_file(path("whole.txt"), "title\nabcde");
  write_file(path("mac.txt"), "title\ritem one\ritem two\r");
  write_file(path("crlf.txt"), "title\r\nitem one\r\n");
  struct Case {
    const char* what;         // the case
    const char* name;         // the file, opened on unit 2 after the note
    int reads;                // lines asked for
    const char* diagnostic;   // the whole of standard error, as a pattern
  };
  const Case cases[] = {
      {"a missing file", "none.txt", 1,
       "^fmt: end of file\n"
       "apparent state: unit 2 named none\\.txt\n"
       "none\\.txt did not exist and was created empty\n"
       "none\\.txt must hold a title line and 5 item lines\n$"},
      {"an empty file", "empty.txt", 1,
       "^fmt: end of file\n"
       "apparent state: unit 2 named empty\\.txt\n"
       "empty\\.txt is empty\n"
       "empty\\.txt must hold a title line and 5 item lines\n$"},
      {"a file that ends early", "list.txt", 3,
       "^fmt: end of file\n"
       "apparent state: unit 2 named list\\.txt\n"
       "line 3 is missing or cut short; item lines found: 1\n"
       "list\\.txt must hold a title line and 5 item lines\n$"},
      {"a read after a full last line without its line end", "whole.txt", 3,
       "^read start: end of file\n"
       "apparent state: unit 2 named whole\\.txt\n"
       "line 3 is missing or cut short; item lines found: 1\n"
       "whole\\.txt must hold a title line and 5 item lines\n$"},
      {"carriage returns and no line feed", "mac.txt", 2,
       "^read start: end of file\n"
       "apparent state: unit 2 named mac\\.txt\n"
       "line 2 is missing or cut short; item lines found: 0\n"
       "mac\\.txt must hold a title line and 5 item lines\n"
       "mac\\.txt holds carriage returns but no line feeds: old Mac line ends; save it with LF or CR LF line ends\n$"},
      {"CR LF line ends", "crlf.txt", 3,
       "^fmt: end of file\n"
       "apparent state: unit 2 named crlf\\.txt\n"
       "line 3 is missing or cut short; item lines found: 1\n"
       "crlf\\.txt must hold a title line and 5 item lines\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          records::expect(2, {"a title line and 5 item lines", "item lines", 1});
          records::open(2, c.name);
          Field<5> f;
          for (int k = 0; k < c.reads; ++k) records::read_formatted(2, {records::into(f)});
        },
        ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic)
        << c.what;
  }
  // Other failures on such a unit keep their layout and direction lines.
  EXPECT_EXIT(
      {
        records::expect(2, {"a title line and 5 item lines", "item lines", 1});
        records::open(2, "list.txt");
        records::os.write = [](int handle, const void* bytes, std::size_t count,
                               std::int64_t position) -> std::ptrdiff_t {
          if (handle == records::kStandardError) return records::kSystemCalls.write(handle, bytes, count, position);
          errno = EIO;
          return -1;
        };
        records::write_list(2, {records::text("x")});
        records::close(2);
      },
      ::testing::ExitedWithCode(records::kFailureStatus),
      "^close: Input/output error\n"
      "apparent state: unit 2 named list\\.txt\n"
      "lately writing: 0 lines written, then the unit was closed\n$");
}

// A unit told what its first line is says which of it is there when the file ends before a
// counted line: that line cut short, or that line alone; and it gives its advice once some
// counted lines are there, not before.
TEST_F(RecordsDeathTest, AFileToldWhatItsFirstLineIsSaysWhetherThatLineIsThere) {
  write_file(path("title.txt"), "title\n");
  write_file(path("cut.txt"), "tit");
  write_file(path("empty.txt"), "");
  write_file(path("list.txt"), "title\nitem one\n");
  write_file(path("half.txt"), "title\nit");
  struct Case {
    const char* what;        // the case
    const char* name;        // the file, opened on unit 2 after the note
    int reads;               // lines asked for
    const char* diagnostic;  // the whole of standard error, as a pattern
  };
  const Case cases[] = {
      {"the first line alone", "title.txt", 2,
       "^fmt: end of file\n"
       "apparent state: unit 2 named title\\.txt\n"
       "title\\.txt holds a title line and no item lines: line 2 is missing\n"
       "title\\.txt must hold a title line and 5 item lines\n$"},
      {"the first line cut short", "cut.txt", 1,
       "^fmt: end of file\n"
       "apparent state: unit 2 named cut\\.txt\n"
       "cut\\.txt holds a title line cut short \\(3 bytes, no line end\\) and no item lines\n"
       "cut\\.txt must hold a title line and 5 item lines\n$"},
      {"an empty file", "empty.txt", 1,
       "^fmt: end of file\n"
       "apparent state: unit 2 named empty\\.txt\n"
       "empty\\.txt is empty\n"
       "empty\\.txt must hold a title line and 5 item lines\n$"},
      {"one item line", "list.txt", 3,
       "^fmt: end of file\n"
       "apparent state: unit 2 named list\\.txt\n"
       "line 3 is missing or cut short; item lines found: 1\n"
       "list\\.txt must hold a title line and 5 item lines\n"
       "add item lines\n$"},
      {"the first item line cut short", "half.txt", 2,
       "^fmt: end of file\n"
       "apparent state: unit 2 named half\\.txt\n"
       "line 2 is missing or cut short; item lines found: 0\n"
       "half\\.txt must hold a title line and 5 item lines\n$"},
      {"a missing file", "none.txt", 1,
       "^fmt: end of file\n"
       "apparent state: unit 2 named none\\.txt\n"
       "none\\.txt did not exist and was created empty\n"
       "none\\.txt must hold a title line and 5 item lines\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          records::expect(2, {"a title line and 5 item lines", "item lines", 1, "a title line", "add item lines"});
          records::open(2, c.name);
          Field<5> f;
          for (int k = 0; k < c.reads; ++k) records::read_formatted(2, {records::into(f)});
        },
        ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic)
        << c.what;
  }
}

int exists_questions = 0;  // calls of the seam's `exists`, in a child
bool count_exists(const char* path) {
  ++exists_questions;
  return records::kSystemCalls.exists(path);
}

TEST_F(RecordsDeathTest, OnlyAnOpenOfAUnitToldWhatItsFileMustHoldAsksWhetherTheFileExists) {
  write_file(path("list.txt"), "title\n");
  EXPECT_EXIT(
      {
        records::os.exists = count_exists;
        Field<5> f;
        for (int page = 0; page < 3; ++page) {  // untold units: no question
          records::open(3, "page.htm");
          records::write_list(3, {records::text("x")});
          records::close(3);
        }
        const int untold = exists_questions;
        records::expect(2, {"a title line", "lines", 0});
        records::open(2, "list.txt");
        records::read_formatted(2, {records::into(f)});
        records::close(2);
        std::exit(untold == 0 && exists_questions == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- system call seams that fail ----

// Fails every write but those of the diagnostic on standard error.
std::ptrdiff_t write_no_space(int handle, const void* bytes, std::size_t count, std::int64_t position) {
  if (handle == records::kStandardError) return records::kSystemCalls.write(handle, bytes, count, position);
  errno = ENOSPC;
  return -1;
}
int truncate_fails(int, std::int64_t) {
  errno = EIO;
  return -1;
}
int open_fails(const char*, records::OpenMode) {
  errno = EACCES;
  return -1;
}

TEST_F(RecordsDeathTest, FailedWritesCutsAndOpensEndTheRun) {
  write_file(path("long.txt"), std::string(100, 'x') + "\n");
  write_file(path("four.txt"), native("one\ntwo\nthree\nfour\n"));  // the lines as this system writes them
  struct Case {
    const char* what;        // the case
    void (*run)();           // what the child does
    const char* diagnostic;  // the start of standard error, as a pattern
  };
  const std::vector<Case> cases = {
      {"a write that fails when the unit is closed",
       [] {
         records::open(3, "p.htm");
         records::write_formatted(3, {records::lit("<br>")});
         records::os.write = write_no_space;
         records::close(3);
       },
       "^close: No space left on device\napparent state: unit 3 named p\\.htm\n"
       "lately writing: 0 lines written, then the unit was closed\n$"},
      {"a write that fails once a block reached the file: the lines held since never did",
       [] {
         records::open(3, "p.htm");
         const std::string line(1023, 'x');  // 1024 bytes with its line end
         for (int k = 0; k < 64; ++k) records::write_formatted(3, {records::lit(line)});  // a block: handed on
         for (int k = 0; k < 3; ++k) records::write_formatted(3, {records::lit(line)});   // held
         records::os.write = write_no_space;
         records::close(3);
       },
       "^close: No space left on device\napparent state: unit 3 named p\\.htm\n"
       "lately writing: 64 lines written, then the unit was closed\n$"},
      {"a write that fails inside a long line",
       [] {
         records::open(3, "p.htm");
         records::os.write = write_no_space;
         records::write_formatted(3, {records::lit(std::string(70000, 'x'))});
       },
       "^fmt: No space left on device\napparent state: unit 3 named p\\.htm\n"
       "layout of the formatted line: \"xxxxxxxxxxxxxxxxxxxxxxxx\\.\\.\\.\"\n"
       "lately writing: line 1 of the file was being written\n$"},
      {"a cut that fails",
       [] {
         records::open(3, "long.txt");
         records::write_formatted(3, {records::lit("short")});
         records::os.truncate = truncate_fails;
         records::close(3);
       },
       "^endfile: truncation failed in endfile\napparent state: unit 3 named long\\.txt\n"
       "lately writing: 0 lines written, then the unit was closed\n"
       "long\\.txt could not be cut: Input/output error\n$"},
      {"a cut that fails before the first line that differs: the lines equal to the old ones are in the file",
       [] {
         records::open(3, "four.txt");
         for (const char* line : {"one", "two", "2"}) records::write_formatted(3, {records::lit(line)});
         records::os.truncate = truncate_fails;
         records::close(3);
       },
       "^endfile: truncation failed in endfile\napparent state: unit 3 named four\\.txt\n"
       "lately writing: 2 lines written, then the unit was closed\n"
       "four\\.txt could not be cut: Input/output error\n$"},
      {"a write that fails as a read begins: the lines still held then never reached the file",
       [] {
         records::open(3, "p.htm");
         for (const char* line : {"one", "two", "three"}) records::write_formatted(3, {records::lit(line)});
         records::os.write = write_no_space;
         Field<5> f;
         records::read_formatted(3, {records::into(f)});
       },
       "^read start: No space left on device\napparent state: unit 3 named p\\.htm\n"
       "layout of the line read: field\\(5\\)\n"
       "lately writing: 0 lines written, then a read began\n$"},
      {"a cut that fails as a read begins: the line that differs is still held, those equal are in the file",
       [] {
         records::open(3, "four.txt");
         for (const char* line : {"one", "two", "2"}) records::write_formatted(3, {records::lit(line)});
         records::os.truncate = truncate_fails;
         Field<5> f;
         records::read_formatted(3, {records::into(f)});
       },
       "^endfile: truncation failed in endfile\napparent state: unit 3 named four\\.txt\n"
       "layout of the line read: field\\(5\\)\n"
       "lately writing: 2 lines written, then a read began\n"
       "four\\.txt could not be cut: Input/output error\n"},
      {"a console unit whose output cannot be written",
       [] {
         records::write_list(6, {records::text("progress")});
         records::os.write = write_no_space;
         records::close(6);
       },
       "^close: No space left on device\napparent state: unit 6 \\(unnamed\\)\n"},
      {"an open that fails", [] {
         records::os.open = open_fails;
         records::open(24, "cindex.html");
       },
       "^open: Permission denied\napparent state: unit 24 named cindex\\.html\n"
       "lately neither read nor written: the unit was not connected\n$"},
      {"an unconnected unit whose file cannot be opened", [] {
         records::os.open = open_fails;
         records::write_formatted(3, {records::lit("x")});
       },
       "^sfe: unit not connected\napparent state: unit 3 named fort\\.3\n"},
      {"an unconnected unit for a list line", [] {
         records::os.open = open_fails;
         records::write_list(3, {records::text("x")});
       },
       "^lio: formatted io not allowed\napparent state: unit 3 named fort\\.3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(records::kFailureStatus), c.diagnostic) << c.what;
  }
}

TEST_F(RecordsDeathTest, AFloatingPointExceptionOrAnAbortOfTheProcessItselfEndsItAtOnce) {
  struct Case {
    const char* what;     // the signal
    void (*raise)();      // how the process raises it
    const char* notice;   // what standard error then holds
  };
  const std::vector<Case> cases = {
      {"SIGFPE", [] { std::raise(SIGFPE); }, "^Floating Exception\r?\n$"},
      {"abort()", [] { std::abort(); }, "^IOT Trap\r?\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.raise(), ::testing::ExitedWithCode(records::kFailureStatus), c.notice) << c.what;
  }
}

TEST_F(RecordsDeathTest, TheFatalPathCutsEveryWrittenFile) {
  write_file(path("a.htm"), std::string(500, 'a'));
  write_file(path("b.htm"), std::string(500, 'b'));
  EXPECT_EXIT(
      {
        records::open(3, "a.htm");
        records::write_formatted(3, {records::lit("page")});
        records::open(24, "b.htm");
        records::write_formatted(24, {records::lit("index")});
        records::open(100, "x");
      },
      ::testing::ExitedWithCode(records::kFailureStatus), "^open: illegal unit number");
  EXPECT_EQ(read_file(path("a.htm")), native("page\n"));
  EXPECT_EQ(read_file(path("b.htm")), native("index\n"));
}

int never_writable(int, int) { return 0; }

TEST_F(RecordsDeathTest, AStandardErrorThatTakesNothingDoesNotHoldUpTheWayOut) {
  write_file(path("a.htm"), std::string(500, 'a'));
  EXPECT_EXIT(
      {
        records::open(3, "a.htm");
        records::write_formatted(3, {records::lit("page")});
        records::os.wait_writable = never_writable;
        records::open(100, "x");
      },
      ::testing::ExitedWithCode(records::kFailureStatus), "^$");
  EXPECT_EQ(read_file(path("a.htm")), native("page\n"));
}

}  // namespace

#ifndef _WIN32
namespace {

// A FIFO the unit is told to read, whose writer writes everything and leaves while the reader
// still waits to read its first line: every line arrives; nothing waits for a writer that has
// come and gone.
// Reads two lines from a FIFO told to hold them after its writer has written them and left;
// the child's exit status: 0 when both arrived whole.
int read_after_a_quick_writer() {
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open("quick.fifo", O_WRONLY);
    const bool wrote = fd >= 0 && ::write(fd, "first\nsecond\n", 13) == 13;
    std::_Exit(wrote ? 0 : 1);
  }
  ::alarm(10);  // a reader that waits for ever ends the child ("Alarm clock", status 1)
  records::expect(7, {"two lines", "lines", 0});
  records::open(7, "quick.fifo");
  int status = 0;
  ::waitpid(writer, &status, 0);  // the writer has written and left before the first read
  Field<6> first;
  Field<6> second;
  records::read_formatted(7, {records::into(first)});
  records::read_formatted(7, {records::into(second)});
  return status == 0 && str(first) == "first " && str(second) == "second" ? 0 : 3;
}

TEST_F(RecordsDeathTest, AFifoToldToHoldLinesKeepsWhatAQuickWriterLeft) {
  ASSERT_EQ(::mkfifo(path("quick.fifo").c_str(), 0600), 0);
  EXPECT_EXIT(std::_Exit(read_after_a_quick_writer()), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
#endif

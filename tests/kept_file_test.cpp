// The kept file: a small file the run left and writes whole again is held back on its handle,
// the handle is kept for the next open of its name, and a file known whole is read back from
// memory; the held line reaches the system before anything else touches the file.
#include "records/kept_file.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "faulty_system.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records::Field;
using records_fixture::RecordsTest;
using records_fixture::str;
using test_support::native;
using test_support::read_file;

void write_line(int unit, const char* name, const std::string& line) {
  records::open(unit, name);
  records::write_formatted(unit, {records::lit(line)});
  records::close(unit);
}

std::string read_line(int unit, const char* name) {
  Field<12> back;
  records::open(unit, name);
  records::read_formatted(unit, {records::into(back)});
  records::close(unit);
  return str(back);
}

using KeptFileTest = RecordsTest;

// Unit 9 writes the file, unit 8 reads it back, twice: the second line is held back and known.
void leave_a_held_line(const char* name) {
  write_line(9, name, "name0.htm");
  EXPECT_EQ(read_line(8, name), "name0.htm   ");
  write_line(9, name, "name1.htm");
}

TEST_F(KeptFileTest, AKeptFileKnownWholeIsReadFromMemoryOnceThenMeetsItsEnd) {
  const std::string file = path("s.txt");
  EXPECT_EXIT(
      {
        leave_a_held_line("s.txt");
        faulty::install();
        Field<12> back;
        records::open(8, "s.txt");
        records::read_formatted(8, {records::into(back)});
        if (str(back) != "name1.htm   " || faulty::count(faulty::Call::kRead) != 0) std::_Exit(3);
        records::read_formatted(8, {records::into(back)});  // the file has no second line
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(records::kFailureStatus), "^fmt: end of file\napparent state: unit 8 named s.txt\n");
  EXPECT_EQ(read_file(file), native("name1.htm\n"));
}

TEST_F(KeptFileTest, ALongerLineOnTheHeldHandleFollowsTheHeldOneNeverMixesWithIt) {
  const std::string file = path("s.txt");
  const std::string longer(80, 'x');  // too long to be held back
  in_a_run_of_its_own([&] {
    leave_a_held_line("s.txt");
    EXPECT_EQ(read_line(8, "s.txt"), "name1.htm   ");
    write_line(9, "s.txt", longer);
    EXPECT_EQ(read_file(file), native(longer + "\n"));
  });
  EXPECT_EQ(read_file(file), native(longer + "\n"));
}

// A kept handle known whole, with no line held on it, is read from memory: the system's offset
// for it stays where it was (here at the file's start), not at the end of what was read, so a
// line written after the line read goes to its place all the same.
TEST_F(KeptFileTest, ALineWrittenAfterALineReadFromMemoryOnAKeptHandleFollowsIt) {
  const std::string file = path("s.txt");
  in_a_run_of_its_own([&] {
    write_line(9, "s.txt", "name0.htm");
    EXPECT_EQ(read_line(8, "s.txt"), "name0.htm   ");
    write_line(9, "s.txt", "a.htm");  // held back on the kept handle, which stands at the file's start
    Field<12> back;
    records::open(8, "s.txt");  // takes the kept handle, known whole, the line held on it
    // Another connection to the file hands the held line on: cut to its length, then written by
    // position, the handle's offset left at the start. Unit 8 keeps the handle again as it closes,
    // known whole, nothing held on it now.
    records::open(7, "s.txt");
    EXPECT_EQ(read_file(file), native("a.htm\n"));
    records::close(7);
    records::close(8);
    faulty::install();
    records::open(8, "s.txt");
    records::read_formatted(8, {records::into(back)});
    EXPECT_EQ(str(back), "a.htm       ");
    EXPECT_EQ(faulty::count(faulty::Call::kRead), 0) << "the line was not read from memory";
    records::write_formatted(8, {records::lit("after")});
    records::close(8);
    faulty::remove();
    EXPECT_EQ(read_file(file), native("a.htm\nafter\n"));
  });
  EXPECT_EQ(read_file(file), native("a.htm\nafter\n"));
}

}  // namespace

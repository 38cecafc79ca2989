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

}  // namespace

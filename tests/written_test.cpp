// The table of the files the run wrote: each file under the name it was first written under.
#include "records/written.hpp"

#include <gtest/gtest.h>

#include "records/state.hpp"

namespace {

using records::WrittenAs;

TEST(WrittenFiles, TellAFileByItsIdentityAndTheNameItWasFirstWrittenUnder) {
  records::forget_written();
  EXPECT_EQ(records::written_as("a.htm", 1, 5), WrittenAs::kNot) << "an empty table";
  ASSERT_TRUE(records::note_written("a.htm", 1, 5));
  ASSERT_TRUE(records::note_written("A.HTM", 1, 5));  // the same file again keeps its first name
  ASSERT_TRUE(records::note_written("b.htm", 1, 6));
  ASSERT_TRUE(records::note_written("a.htm", 2, 5));  // the same number on another device
  struct Case {
    const char* name;
    std::uint64_t device;
    std::uint64_t inode;
    WrittenAs expected;
  };
  const Case cases[] = {
      {"a.htm", 1, 5, WrittenAs::kThisName},   {"A.HTM", 1, 5, WrittenAs::kAnotherName},
      {"b.htm", 1, 6, WrittenAs::kThisName},   {"a.htm", 1, 6, WrittenAs::kAnotherName},
      {"a.htm", 2, 5, WrittenAs::kThisName},   {"a.htm", 1, 7, WrittenAs::kNot},
      {"a.htm", 3, 5, WrittenAs::kNot},        {"a.htm", 1, 5 + (1u << 16), WrittenAs::kNot},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::written_as(c.name, c.device, c.inode), c.expected) << c.name << " " << c.device << "/" << c.inode;
  }
  records::forget_written();
  EXPECT_EQ(records::written_as("a.htm", 1, 5), WrittenAs::kNot) << "a table begun again";
}

}  // namespace

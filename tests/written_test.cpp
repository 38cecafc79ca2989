// The table of the files of the run: each file under the name it was first opened by.
#include "records/written.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using records::WrittenAs;

// Fills the table with four identities, then asks run_file about nine name and identity pairs; the
// table outlives each call, so it is emptied at both ends.
TEST(RunFiles, TellAFileByItsIdentityAndTheNameItWasFirstOpenedBy) {
  records::forget_written();
  EXPECT_EQ(records::run_file("a.htm", {1, 5}).as, WrittenAs::kNot) << "an empty table";
  // ASSERT stops the test here, since the rows below rely on these entries.
  ASSERT_TRUE(records::note_file("a.htm", {1, 5}));
  ASSERT_TRUE(records::note_file("A.HTM", {1, 5}));  // the same file again keeps its first name
  ASSERT_TRUE(records::note_file("b.htm", {1, 6}));
  ASSERT_TRUE(records::note_file("a.htm", {2, 5}));  // the same number on another device
  // Longer than the shown form allows: 40 letters come back as the first 22 plus "...", 25 in all.
  const std::string long_name(40, 'n');
  ASSERT_TRUE(records::note_file(long_name, {1, 7}));
  // Marks by identity alone, so both {1, 6} rows expect wrote, whichever name asks.
  records::note_written({1, 6});
  struct Case {
    const char* name;
    records::FileId id;
    WrittenAs as;
    bool wrote;
    std::string shown;
  };
  // Names compare case-sensitively. The last row's inode, 65541, equals 5 in its low 16 bits, so a
  // table keeping only those would wrongly match {1, 5}.
  const Case cases[] = {
      {"a.htm", {1, 5}, WrittenAs::kThisName, false, "a.htm"},
      {"A.HTM", {1, 5}, WrittenAs::kAnotherName, false, "a.htm"},
      {"b.htm", {1, 6}, WrittenAs::kThisName, true, "b.htm"},
      {"a.htm", {1, 6}, WrittenAs::kAnotherName, true, "b.htm"},
      {"a.htm", {2, 5}, WrittenAs::kThisName, false, "a.htm"},
      {"x.htm", {1, 7}, WrittenAs::kAnotherName, false, std::string(22, 'n') + "..."},
      {"a.htm", {1, 8}, WrittenAs::kNot, false, ""},
      {"a.htm", {3, 5}, WrittenAs::kNot, false, ""},
      {"a.htm", {1, 5 + (1u << 16)}, WrittenAs::kNot, false, ""},
  };
  for (const Case& c : cases) {
    const records::RunFile file = records::run_file(c.name, c.id);
    const std::string what = std::string(c.name) + " " + std::to_string(c.id.device) + "/" + std::to_string(c.id.inode);
    EXPECT_EQ(file.as, c.as) << what;
    EXPECT_EQ(file.wrote, c.wrote) << what;
    EXPECT_EQ(std::string(file.shown), c.shown) << what;
  }
  records::forget_written();
  EXPECT_EQ(records::run_file("a.htm", {1, 5}).as, WrittenAs::kNot) << "a table begun again";
}

}  // namespace

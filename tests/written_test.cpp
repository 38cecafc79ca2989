// The table of the files of the run: each file under the name it was first opened by.
#include "records/written.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using records::WrittenAs;

TEST(RunFiles, TellAFileByItsIdentityAndTheNameItWasFirstOpenedBy) {
  records::forget_written();
  EXPECT_EQ(records::run_file("a.htm", {1, 5}).as, WrittenAs::kNot) << "an empty table";
  ASSERT_TRUE(records::note_file("a.htm", {1, 5}));
  ASSERT_TRUE(records::note_file("A.HTM", {1, 5}));  // the same file again keeps its first name
  ASSERT_TRUE(records::note_file("b.htm", {1, 6}));
  ASSERT_TRUE(records::note_file("a.htm", {2, 5}));  // the same number on another device
  const std::string long_name(40, 'n');
  ASSERT_TRUE(records::note_file(long_name, {1, 7}));
  records::note_written({1, 6});
  struct Case {
    const char* name;
    records::FileId id;
    WrittenAs as;
    bool wrote;
    std::string shown;
  };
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

// A file asked for under any name but its first is asked for under another name: names that
// differ in one byte anywhere, in their length alone, or only where the words of the hash overlap.
TEST(RunFiles, EveryOtherNameIsAnotherName) {
  const std::vector<std::string> names = {
      "a", "b", "A", std::string(1, '\0'), std::string(2, '\0'), "a.htm", "A.htm", "a.htm ", "a.ht", "1234567",
      "12345678", "123456789", "12345678a", "1234567a9", "a23456789", "filename.txt", "filename.txu", "gilename.txt",
      "filenamf.txt", "19968.htm", "19969.htm", "29968.htm", "19968.htn", std::string(16, 'x'), std::string(17, 'x'),
      std::string(24, 'x'), std::string(23, 'x') + "y", "y" + std::string(23, 'x'), std::string(255, 'z'),
      std::string(254, 'z') + "q",
  };
  for (std::size_t first = 0; first < names.size(); ++first) {
    records::forget_written();
    ASSERT_TRUE(records::note_file(names[first], {1, 5}));
    for (std::size_t other = 0; other < names.size(); ++other) {
      EXPECT_EQ(records::run_file(names[other], {1, 5}).as,
                other == first ? WrittenAs::kThisName : WrittenAs::kAnotherName)
          << "first opened as '" << names[first] << "', asked for as '" << names[other] << "'";
      EXPECT_EQ(records::look_up_file(names[other], {1, 5}).file.as,
                other == first ? WrittenAs::kThisName : WrittenAs::kAnotherName)
          << "first opened as '" << names[first] << "', asked for as '" << names[other] << "'";
    }
  }
  records::forget_written();
}

// The one look of an open tells what the table tells, shows the first name only when asked, and
// notes a new file where it looked.
TEST(RunFiles, OneLookTellsWhatTheTableTellsAndNotesTheFileWhereItLooked) {
  records::forget_written();
  {
    const records::FileLook look = records::look_up_file("a.htm", {1, 5});
    EXPECT_EQ(look.file.as, WrittenAs::kNot) << "an empty table";
    EXPECT_EQ(std::string(records::shown_name(look)), "");
    ASSERT_TRUE(records::note_looked_file(look, "a.htm"));
  }
  {
    const records::FileLook look = records::look_up_file("A.HTM", {1, 5});
    EXPECT_EQ(look.file.as, WrittenAs::kAnotherName);
    EXPECT_EQ(std::string(look.file.shown), "") << "no name copied before it is asked for";
    EXPECT_EQ(std::string(records::shown_name(look)), "a.htm");
    ASSERT_TRUE(records::note_looked_file(look, "A.HTM"));  // the same file again keeps its first name
  }
  const std::string long_name(40, 'n');
  for (const auto& [name, id] : {std::pair<std::string, records::FileId>{"b.htm", {1, 6}}, {"a.htm", {2, 5}},
                                 {long_name, {1, 7}}}) {
    const records::FileLook look = records::look_up_file(name, id);
    EXPECT_EQ(look.file.as, WrittenAs::kNot) << name;
    ASSERT_TRUE(records::note_looked_file(look, name));
  }
  records::note_written({1, 6});
  struct Case {
    const char* name;       // the name asked about
    records::FileId id;     // the file it reaches
    WrittenAs as;           // what the table tells
    bool wrote;             // whether the run wrote the file
    std::string shown;      // the name shown for it
  };
  const Case cases[] = {
      {"a.htm", {1, 5}, WrittenAs::kThisName, false, "a.htm"},
      {"A.HTM", {1, 5}, WrittenAs::kAnotherName, false, "a.htm"},
      {"b.htm", {1, 6}, WrittenAs::kThisName, true, "b.htm"},
      {"a.htm", {1, 6}, WrittenAs::kAnotherName, true, "b.htm"},
      {"a.htm", {2, 5}, WrittenAs::kThisName, false, "a.htm"},
      {"x.htm", {1, 7}, WrittenAs::kAnotherName, false, std::string(22, 'n') + "..."},
      {"a.htm", {1, 8}, WrittenAs::kNot, false, ""},
      {"a.htm", {3, 5}, WrittenAs::kNot, false, ""},
  };
  for (const Case& c : cases) {
    const records::FileLook look = records::look_up_file(c.name, c.id);
    const std::string what = std::string(c.name) + " " + std::to_string(c.id.device) + "/" + std::to_string(c.id.inode);
    EXPECT_EQ(look.file.as, c.as) << what;
    EXPECT_EQ(look.file.wrote, c.wrote) << what;
    EXPECT_EQ(std::string(records::shown_name(look)), c.shown) << what;
    const records::RunFile file = records::run_file(c.name, c.id);
    EXPECT_EQ(file.as, c.as) << what;
    EXPECT_EQ(std::string(file.shown), c.shown) << what;
  }
  // A look by the name a file was first opened by tells what the look by any name tells of it.
  for (const Case& c : cases) {
    if (c.as == WrittenAs::kAnotherName) continue;  // not the file's first name
    const records::FileLook by_first = records::look_up_file_by_first_name(c.name, c.id);
    const records::FileLook look = records::look_up_file(c.name, c.id);
    const std::string what = std::string(c.name) + " " + std::to_string(c.id.device) + "/" + std::to_string(c.id.inode);
    EXPECT_EQ(by_first.file.as, c.as) << what;
    EXPECT_EQ(by_first.file.wrote, c.wrote) << what;
    EXPECT_EQ(by_first.name_hash, look.name_hash) << what;
    EXPECT_EQ(by_first.slot, look.slot) << what;
    EXPECT_EQ(std::string(records::shown_name(by_first)), c.shown) << what;
  }
  // Looks by the first name one after another, of one file and of others, and a file written
  // between them: each tells what a look by any name tells at that moment.
  {
    struct Step {
      const char* name;    // the file's first name
      records::FileId id;  // the file
      bool write_first;    // the run writes the file just before this look
      WrittenAs as;        // what the look tells
      bool wrote;          // whether the run wrote the file
    };
    const Step steps[] = {
        {"a.htm", {1, 5}, false, WrittenAs::kThisName, false},
        {"a.htm", {1, 5}, false, WrittenAs::kThisName, false},
        {"a.htm", {1, 5}, true, WrittenAs::kThisName, true},
        {"b.htm", {1, 6}, false, WrittenAs::kThisName, true},
        {"a.htm", {2, 5}, false, WrittenAs::kThisName, false},
        {"a.htm", {1, 5}, false, WrittenAs::kThisName, true},
        {"q.htm", {1, 10}, false, WrittenAs::kNot, false},
        {"a.htm", {1, 5}, false, WrittenAs::kThisName, true},
    };
    for (const Step& step : steps) {
      if (step.write_first) records::note_written(step.id);
      const records::FileLook by_first = records::look_up_file_by_first_name(step.name, step.id);
      const records::FileLook look = records::look_up_file(step.name, step.id);
      const std::string what = std::string(step.name) + " " + std::to_string(step.id.device) + "/" +
                               std::to_string(step.id.inode);
      EXPECT_EQ(by_first.file.as, step.as) << what;
      EXPECT_EQ(by_first.file.wrote, step.wrote) << what;
      EXPECT_EQ(by_first.slot, look.slot) << what;
      EXPECT_EQ(by_first.file_hash, look.file_hash) << what;
      EXPECT_EQ(by_first.name_hash, look.name_hash) << what;
    }
  }
  {
    const records::FileLook fresh = records::look_up_file_by_first_name("c.htm", {1, 9});
    EXPECT_EQ(fresh.file.as, WrittenAs::kNot);
    ASSERT_TRUE(records::note_looked_file(fresh, "c.htm"));
    EXPECT_EQ(records::run_file("c.htm", {1, 9}).as, WrittenAs::kThisName);
    EXPECT_EQ(records::run_file("C.htm", {1, 9}).as, WrittenAs::kAnotherName);
  }
  // A full table notes no file more, and says so.
  for (std::uint64_t inode = 100; records::note_file("f", {9, inode}) && inode < 100 + records::kWrittenMax; ++inode) {
  }
  const records::FileLook late = records::look_up_file("late.htm", {8, 1});
  EXPECT_EQ(late.file.as, WrittenAs::kNot);
  EXPECT_FALSE(records::note_looked_file(late, "late.htm"));
  EXPECT_EQ(records::run_file("late.htm", {8, 1}).as, WrittenAs::kNot);
  records::forget_written();
  // A table begun again holds none of the files looked up before, the one looked up last by its first name neither.
  const records::FileLook again = records::look_up_file_by_first_name("a.htm", {1, 5});
  EXPECT_EQ(again.file.as, WrittenAs::kNot);
  EXPECT_EQ(again.slot->file, 0u);
  ASSERT_TRUE(records::note_looked_file(again, "a.htm"));
  EXPECT_EQ(records::look_up_file_by_first_name("a.htm", {1, 5}).file.wrote, false);
  EXPECT_EQ(records::run_file("a.htm", {1, 5}).as, WrittenAs::kThisName);
  EXPECT_EQ(records::run_file("A.htm", {1, 5}).as, WrittenAs::kAnotherName);
  records::forget_written();
}

}  // namespace

// The table of the files of the run: each file under the name it was first opened by.
#include "records/written.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using records::WrittenAs;

// What the table tells of each file asked about, once "a.htm" {1, 5} (asked again as "A.HTM"),
// "b.htm" {1, 6} (then written), "a.htm" {2, 5} and a name of 40 bytes {1, 7} are noted.
struct NotedCase {
  const char* name;       // the name asked about
  records::FileId id;     // the file it reaches
  WrittenAs as;           // what the table tells
  bool wrote;             // whether the run wrote the file
  std::string shown;      // the name shown for it
};
const NotedCase kNoted[] = {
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
  for (const NotedCase& c : kNoted) {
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
  for (const NotedCase& c : kNoted) {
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
  for (const NotedCase& c : kNoted) {
    if (c.as == WrittenAs::kAnotherName) continue;  // not the file's first name
    const records::FileLook by_first = records::look_up_file_by_first_name(c.name, c.id);
    const records::FileLook look = records::look_up_file(c.name, c.id);
    const std::string what = std::string(c.name) + " " + std::to_string(c.id.device) + "/" + std::to_string(c.id.inode);
    EXPECT_EQ(by_first.file.as, c.as) << what;
    EXPECT_EQ(by_first.file.wrote, c.wrote) << what;
    EXPECT_EQ(by_first.name_hash, look.name_hash) << what;
    EXPECT_EQ(by_first.entry, look.entry) << what;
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
      EXPECT_EQ(by_first.entry, look.entry) << what;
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
  EXPECT_EQ(again.entry->file, 0u);
  ASSERT_TRUE(records::note_looked_file(again, "a.htm"));
  EXPECT_EQ(records::look_up_file_by_first_name("a.htm", {1, 5}).file.wrote, false);
  EXPECT_EQ(records::run_file("a.htm", {1, 5}).as, WrittenAs::kThisName);
  EXPECT_EQ(records::run_file("A.htm", {1, 5}).as, WrittenAs::kAnotherName);
  records::forget_written();
}

}  // namespace

// A table filled to kWrittenMax files tells each one by its own entry, from the first place in
// the index to the last, whose number is the largest an index slot holds, and refuses a file more.
TEST(RunFiles, AFullTableTellsEveryFileByItsOwnEntryToTheLastPlace) {
  records::forget_written();
  const auto name_of = [](int place) { return "page" + std::to_string(place) + ".htm"; };
  const auto id_of = [](int place) { return records::FileId{4, 70000u + static_cast<std::uint64_t>(place)}; };
  for (int place = 1; place <= records::kWrittenMax; ++place) {
    ASSERT_TRUE(records::note_file(name_of(place), id_of(place))) << place;
  }
  EXPECT_FALSE(records::note_file("late.htm", {4, 1})) << "a file more than the table holds";
  EXPECT_FALSE(records::note_looked_file(records::look_up_file("late.htm", {4, 1}), "late.htm"));
  const int places[] = {1, 2, 255, 256, 257, 32767, 32768};  // one byte's largest, two bytes' sign bit
  for (const int place : places) {
    const std::string name = name_of(place);
    const records::RunFile file = records::run_file(name, id_of(place));
    EXPECT_EQ(file.as, WrittenAs::kThisName) << place;
    EXPECT_EQ(file.wrote, false) << place;
    EXPECT_EQ(std::string(file.shown), name) << place;
    EXPECT_EQ(std::string(records::run_file("other.htm", id_of(place)).shown), name) << place;
    const records::FileLook look = records::look_up_file(name, id_of(place));
    EXPECT_EQ(look.file.as, WrittenAs::kThisName) << place;
    EXPECT_EQ(std::string(records::shown_name(look)), name) << place;
    EXPECT_TRUE(records::note_looked_file(look, name)) << place;
    EXPECT_TRUE(records::note_written(id_of(place))) << place;
    EXPECT_FALSE(records::note_written(id_of(place))) << place;
  }
  for (const int place : places) EXPECT_TRUE(records::run_file(name_of(place), id_of(place)).wrote) << place;
  EXPECT_FALSE(records::run_file(name_of(3), id_of(3)).wrote) << "a file between them, not written";
  EXPECT_EQ(records::run_file("late.htm", {4, 1}).as, WrittenAs::kNot);
  EXPECT_FALSE(records::note_written({4, 1}));
  records::forget_written();
  EXPECT_EQ(records::run_file(name_of(32768), id_of(32768)).as, WrittenAs::kNot) << "a table begun again";
  ASSERT_TRUE(records::note_file("again.htm", {4, 1}));
  EXPECT_EQ(std::string(records::run_file("x", {4, 1}).shown), "again.htm");
  records::forget_written();
}

// A unit's first write notes that the run wrote its file, whichever look or note came before:
// the file just looked up or just noted, the kept file while another was looked up after it, a
// file looked up long before, one never noted, and none after the table is begun again.
TEST(RunFiles, TheFirstWriteMarksItsOwnFileWhateverWasLookedUpBefore) {
  records::forget_written();
  enum class Op {
    kLook,         // look_up_file(), then note_looked_file()
    kLookByFirst,  // look_up_file_by_first_name(), then note_looked_file()
    kLookOnly,     // look_up_file() and no note
    kWrite,        // note_written(), which tells `first`
    kTell,         // run_file(), which tells the run wrote the file when `first`
    kForget,       // forget_written()
  };
  struct Step {
    Op op;               // what is done
    const char* name;    // the name the file is opened by
    records::FileId id;  // the file
    bool first;          // for kWrite: the write is the file's first; for kTell: the file was written
  };
  const Step steps[] = {
      {Op::kLook, "a.htm", {1, 5}, false},
      {Op::kWrite, "a.htm", {1, 5}, true},  // the file just noted
      {Op::kWrite, "a.htm", {1, 5}, false},
      {Op::kLook, "b.htm", {1, 6}, false},
      {Op::kLookByFirst, "k.tmp", {1, 7}, false},
      {Op::kLookByFirst, "k.tmp", {1, 7}, false},  // found: the kept file
      {Op::kLook, "b.htm", {1, 6}, false},          // found
      {Op::kWrite, "k.tmp", {1, 7}, true},          // the kept file, another looked up after it
      {Op::kWrite, "b.htm", {1, 6}, true},          // the file just found
      {Op::kLook, "c.htm", {1, 8}, false},
      {Op::kWrite, "a.htm", {1, 5}, false},  // a file looked up long before, written already
      {Op::kLookOnly, "d.htm", {1, 9}, false},
      {Op::kWrite, "d.htm", {1, 9}, false},  // not in the table
      {Op::kWrite, "c.htm", {1, 8}, true},
      {Op::kLook, "a.htm", {2, 5}, false},   // the same number on another device
      {Op::kWrite, "a.htm", {1, 5}, false},
      {Op::kWrite, "a.htm", {2, 5}, true},
      {Op::kLookByFirst, "k.tmp", {1, 7}, false},
      {Op::kLook, "e.htm", {1, 10}, false},
      {Op::kWrite, "k.tmp", {1, 7}, false},  // the kept file, written already
      {Op::kWrite, "e.htm", {1, 10}, true},
      {Op::kLook, "k.tmp", {2, 7}, false},  // the kept file's number on another device
      {Op::kWrite, "k.tmp", {2, 7}, true},
      {Op::kTell, "a.htm", {1, 5}, true},
      {Op::kTell, "b.htm", {1, 6}, true},
      {Op::kTell, "k.tmp", {1, 7}, true},
      {Op::kTell, "c.htm", {1, 8}, true},
      {Op::kTell, "d.htm", {1, 9}, false},
      {Op::kTell, "a.htm", {2, 5}, true},
      {Op::kTell, "e.htm", {1, 10}, true},
      {Op::kTell, "k.tmp", {2, 7}, true},
      {Op::kForget, "", {0, 0}, false},
      {Op::kWrite, "e.htm", {1, 10}, false},  // the file last noted, in a table begun again
      {Op::kWrite, "k.tmp", {1, 7}, false},   // the kept file too
      {Op::kLook, "f.htm", {1, 11}, false},
      {Op::kWrite, "f.htm", {1, 11}, true},
  };
  int number = 0;
  for (const Step& step : steps) {
    const std::string what = "step " + std::to_string(++number) + ": " + step.name;
    switch (step.op) {
      case Op::kLook:
      case Op::kLookByFirst: {
        const records::FileLook look = step.op == Op::kLook ? records::look_up_file(step.name, step.id)
                                                            : records::look_up_file_by_first_name(step.name, step.id);
        ASSERT_TRUE(records::note_looked_file(look, step.name)) << what;
        break;
      }
      case Op::kLookOnly: EXPECT_EQ(records::look_up_file(step.name, step.id).file.as, WrittenAs::kNot) << what; break;
      case Op::kWrite: EXPECT_EQ(records::note_written(step.id), step.first) << what; break;
      case Op::kTell: EXPECT_EQ(records::run_file(step.name, step.id).wrote, step.first) << what; break;
      case Op::kForget: records::forget_written(); break;
    }
  }
  struct Told {
    const char* name;    // the file's first name
    records::FileId id;  // the file
    WrittenAs as;        // what the table tells at the end
    bool wrote;          // whether it tells the run wrote the file
  };
  const Told told[] = {
      {"f.htm", {1, 11}, WrittenAs::kThisName, true}, {"a.htm", {1, 5}, WrittenAs::kNot, false},
      {"k.tmp", {1, 7}, WrittenAs::kNot, false},      {"e.htm", {1, 10}, WrittenAs::kNot, false},
  };
  for (const Told& t : told) {
    const records::RunFile file = records::run_file(t.name, t.id);
    EXPECT_EQ(file.as, t.as) << t.name;
    EXPECT_EQ(file.wrote, t.wrote) << t.name;
  }
  records::forget_written();
}

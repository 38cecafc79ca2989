// The held line and the known content of a small file, in the bytes floor: a line held back on
// a handle reaches the file cut to its length first, and not at all when the file holds it
// already; what a handle wrote from the file's start is known whole while it follows on and fits.
#include "records/bytes/held_line.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "faulty_system.hpp"
#include "records/system/retry.hpp"
#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::write_file;

TEST(HeldLine, ReachesTheFileCutToItsLengthFirstUnlessTheFileHoldsItAlready) {
  struct Case {
    const char* what;
    std::string system_holds;  // what the file holds as the line is handed on
    std::string line;          // the line held
    bool writable;             // the handle writes
    int result;                // what hand_on gives
    int cuts;                  // truncate calls made
    int writes;                // write calls made
    std::string expected;      // the file afterwards
  };
  const Case cases[] = {
      {"the file holds more", "an earlier and longer line\n", "short.htm\n", true, 0, 1, 1, "short.htm\n"},
      {"the file holds as much", "other.htm\n", "short.htm\n", true, 0, 0, 1, "short.htm\n"},
      {"the file holds less", "a.htm\n", "longer.htm\n", true, 0, 0, 1, "longer.htm\n"},
      {"the file holds the line", "short.htm\n", "short.htm\n", true, 0, 0, 0, "short.htm\n"},
      {"the line, through a handle that only reads", "short.htm\n", "short.htm\n", false, 0, 0, 0, "short.htm\n"},
      {"another line, through a handle that only reads", "other.htm\n", "short.htm\n", false, records::kNeedsWrite,
       0, 0, "other.htm\n"},
  };
  test_support::TempDir folder;
  const std::string path = folder.file("filename.txt");
  for (const Case& c : cases) {
    write_file(path, c.system_holds);
    records::HeldLine held;
    held.pending = true;
    held.readable = true;
    held.writable = c.writable;
    c.line.copy(held.bytes, c.line.size());
    held.size = c.line.size();
    held.system_end = static_cast<std::int64_t>(c.system_holds.size());
    const int handle =
        records::open_file(path.c_str(), c.writable ? records::OpenMode::kUpdate : records::OpenMode::kRead);
    ASSERT_GE(handle, 0);
    faulty::install();
    EXPECT_EQ(held.hand_on(handle), c.result) << c.what;
    EXPECT_EQ(held.pending, c.result == records::kNeedsWrite) << c.what;
    EXPECT_EQ(faulty::count(faulty::Call::kTruncate), c.cuts) << c.what;
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), c.writes) << c.what;
    faulty::remove();
    records::close_file(handle);
    EXPECT_EQ(read_file(path), c.expected) << c.what;
  }
}

TEST(HeldLine, AFailureDropsTheLineAndACutRefusedComesBeforeAnyWrite) {
  struct Case {
    const char* what;
    std::string system_holds;  // what the file holds as the line is handed on
    faulty::Call fails;        // the call that fails, with EIO
    int result;                // what hand_on gives
    bool read_failed;          // hand_on tells a failed read of what the system holds
    int writes;                // write calls made
    std::string expected;      // the file afterwards
  };
  const Case cases[] = {
      {"the cut refused", "an earlier and longer line\n", faulty::Call::kTruncate, records::kCutFailed, false, 0,
       "an earlier and longer line\n"},
      {"the compare's read failing", "other.htm\n", faulty::Call::kRead, EIO, true, 0, "other.htm\n"},
      {"the write failing", "other.htm\n", faulty::Call::kWrite, EIO, false, 1, "other.htm\n"},
  };
  const std::string line = "short.htm\n";
  test_support::TempDir folder;
  const std::string path = folder.file("filename.txt");
  for (const Case& c : cases) {
    write_file(path, c.system_holds);
    records::HeldLine held;
    held.pending = true;
    held.readable = true;
    held.writable = true;
    line.copy(held.bytes, line.size());
    held.size = line.size();
    held.system_end = static_cast<std::int64_t>(c.system_holds.size());
    const int handle = records::open_file(path.c_str(), records::OpenMode::kUpdate);
    ASSERT_GE(handle, 0);
    faulty::install();
    faulty::fail_from(c.fails, 1, EIO);
    EXPECT_EQ(held.hand_on(handle), c.result) << c.what;
    EXPECT_FALSE(held.pending) << c.what;
    EXPECT_EQ(held.read_failed, c.read_failed) << c.what;
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), c.writes) << c.what;
    faulty::remove();
    records::close_file(handle);
    EXPECT_EQ(read_file(path), c.expected) << c.what;
  }
}

TEST(KnownContent, IsWholeWhileWhatIsWrittenFollowsFromTheStartAndFits) {
  struct Note {
    std::int64_t offset;  // where the bytes stand
    std::string bytes;    // the bytes written there
  };
  struct Case {
    const char* what;
    const char* taken;          // the content taken as the whole file first, null for none
    std::vector<Note> notes;    // the writes noted, in order
    std::int64_t end;           // the file's length asked about
    std::string expected;       // the whole content known, empty for none
  };
  const std::string full(records::kKnownMax, 'k');
  const std::string longer(records::kKnownMax + 1, 'k');
  const Case cases[] = {
      {"nothing taken: nothing is known", nullptr, {}, 0, ""},
      {"nothing taken, then writes from the start", nullptr, {{0, "name0"}, {5, ".htm\n"}}, 10, ""},
      {"an empty file taken", "", {}, 0, ""},
      {"an empty file, then two writes that follow on", "", {{0, "name0"}, {5, ".htm\n"}}, 10, "name0.htm\n"},
      {"the file longer than what is known", "", {{0, "name0"}, {5, ".htm\n"}}, 11, ""},
      {"the file shorter than what is known", "", {{0, "name0"}, {5, ".htm\n"}}, 9, ""},
      {"a write past a gap", "", {{0, "name0"}, {6, "htm\n"}}, 10, ""},
      {"a first write not at the start", "", {{1, "ame0.htm\n"}}, 10, ""},
      {"a write over known bytes", "", {{0, "name0"}, {3, "e0.htm\n"}}, 10, ""},
      {"exactly as much as fits", "", {{0, full}}, static_cast<std::int64_t>(full.size()), full},
      {"a byte more than fits", "", {{0, full}, {static_cast<std::int64_t>(full.size()), "k"}},
       static_cast<std::int64_t>(full.size()) + 1, ""},
      {"a content taken, then a write after it", "name0", {{5, ".htm\n"}}, 10, "name0.htm\n"},
      {"forgotten, then a write after it", "name0", {{4, "x"}, {5, ".htm\n"}}, 10, ""},
      {"a content taken that fills it", full.c_str(), {}, static_cast<std::int64_t>(full.size()), full},
      {"a content taken a byte longer than fits: nothing is known", longer.c_str(), {},
       static_cast<std::int64_t>(longer.size()), ""},
      {"a content taken a byte longer than fits, then a write after it", longer.c_str(),
       {{static_cast<std::int64_t>(longer.size()), "k"}}, static_cast<std::int64_t>(longer.size()) + 1, ""},
  };
  for (const Case& c : cases) {
    records::KnownContent known;
    if (c.taken != nullptr) known.take(c.taken);
    for (const Note& note : c.notes) known.note(note.offset, note.bytes.data(), note.bytes.size());
    EXPECT_EQ(std::string(known.whole(c.end)), c.expected) << c.what;
  }
}

}  // namespace

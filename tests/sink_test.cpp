// The rewriting sink on real files: each block is held against the old bytes and nothing is
// written while they are equal; from the first difference on, the file is cut and written, so
// that it ends holding the new bytes exactly.
#include "records/bytes/file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "faulty_system.hpp"
#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::write_file;

// A file opened by the layer's rule, its buffers freed at the end.
struct OpenFile {
  records::File file;
  explicit OpenFile(const std::string& path, std::int64_t size,
                    records::OpenMode mode = records::OpenMode::kUpdateOrCreate) {
    EXPECT_TRUE(file.open(path.c_str(), mode));
    file.name_file(true, size, records::Origin::kFound, false);
  }
  ~OpenFile() {
    if (file.connected()) file.close();
    std::free(file.reader.in.data);
    std::free(file.output.bytes.data);
  }
  // Hands `bytes` to the sink as one block.
  int write(const std::string& bytes) {
    records::Buffer* out = file.output.room(bytes.size());
    EXPECT_NE(out, nullptr);
    bytes.copy(out->data + out->size, bytes.size());
    out->size += bytes.size();
    file.output.wrote = true;
    return file.flush();
  }
  // The cut of a close (`ending`: the run ends early), then the close.
  void close(bool ending = false) {
    std::int64_t left = -1;
    EXPECT_EQ(file.rewrite.cut(file.channel, ending, left), 0);
    EXPECT_EQ(file.close(), 0);
  }
};

// Bytes no two stretches of 256 share, so that a compare that skips one is seen.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('!' + x % 90);
  }
  return bytes;
}

// Rewrites `old` with `now` as one block; the file's bytes afterwards.
std::string rewrite(const std::string& path, const std::string& old, const std::string& now) {
  write_file(path, old);
  {
    OpenFile open(path, static_cast<std::int64_t>(old.size()));
    EXPECT_EQ(open.write(now), 0);
    open.close();
  }
  return read_file(path);
}

// The equal bytes before the first that differs: the whole when none does, else the place of the
// first, at every edge of a stretch and of the whole.
TEST(EqualPrefix, IsThePlaceOfTheFirstByteThatDiffersOrTheWhole) {
  for (std::size_t count : {0u, 1u, 2u, 255u, 256u, 257u, 511u, 512u, 513u, 1000u, 70000u}) {
    const std::string old_bytes(count, 'a');
    EXPECT_EQ(records::equal_prefix(old_bytes.data(), old_bytes.data(), count), count) << count << " equal bytes";
    std::string same = old_bytes;
    EXPECT_EQ(records::equal_prefix(old_bytes.data(), same.data(), count), count) << count << " equal bytes";
    for (std::size_t at : {0u, 1u, 254u, 255u, 256u, 257u, 300u, 511u, 512u, 513u, 999u, 69999u}) {
      if (at >= count) continue;
      for (const char changed : {'b', '\0', '\xff'}) {
        std::string differing = old_bytes;
        differing[at] = changed;
        differing.back() = count > at + 1 ? 'c' : differing.back();  // a later difference too
        EXPECT_EQ(records::equal_prefix(old_bytes.data(), differing.data(), count), at) << count << " at " << at;
        EXPECT_EQ(records::equal_prefix(differing.data(), old_bytes.data(), count), at) << count << " at " << at;
      }
    }
  }
}

TEST(RewritingSink, OneChangedByteAtAnyOffsetOfABlockIsWritten) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  const std::string old = pattern(4096);
  for (std::size_t offset = 0; offset < old.size(); ++offset) {
    std::string now = old;
    now[offset] = now[offset] == '~' ? '#' : '~';
    ASSERT_EQ(rewrite(path, old, now), now) << "one byte changed at " << offset;
  }
}

TEST(RewritingSink, OneChangedByteAtEachEdgeOfAStretchOfALargeBlockIsWritten) {
  test_support::TempDir folder;
  const std::string path = folder.file("index.html");
  const std::string old = pattern(64 * 1024 + 300);
  for (std::size_t edge = 256; edge <= old.size(); edge += 256) {
    for (std::size_t offset : {edge - 1, edge}) {
      if (offset >= old.size()) continue;
      std::string now = old;
      now[offset] = now[offset] == '~' ? '#' : '~';
      ASSERT_EQ(rewrite(path, old, now), now) << "one byte changed at " << offset;
    }
  }
  std::string last = old;
  last.back() = '~';
  EXPECT_EQ(rewrite(path, old, last), last) << "the last byte changed";
}

TEST(RewritingSink, EqualBytesAreNeverWrittenAndTheOldRestIsCutOnlyAtANormalEnd) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  const std::string old = pattern(70000);
  struct Case {
    const char* what;
    std::string now;     // the new content
    bool ending;         // the run ends early
    std::string expected;
    int writes;          // write calls made
    int cuts;            // truncate calls made
  };
  const Case cases[] = {
      {"the same bytes", old, false, old, 0, 0},
      {"a prefix, a normal end", old.substr(0, 1000), false, old.substr(0, 1000), 0, 1},
      {"a prefix, the run ending early", old.substr(0, 1000), true, old, 0, 0},
      {"the old bytes and more", old + "more", false, old + "more", 1, 0},
      {"a change past the first block", old.substr(0, 69999) + "~", false, old.substr(0, 69999) + "~", 1, 0},
  };
  for (const Case& c : cases) {
    write_file(path, old);
    faulty::install();
    {
      OpenFile open(path, static_cast<std::int64_t>(old.size()));
      EXPECT_EQ(open.write(c.now), 0) << c.what;
      open.close(c.ending);
    }
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), c.writes) << c.what;
    EXPECT_EQ(faulty::count(faulty::Call::kTruncate), c.cuts) << c.what;
    faulty::remove();
    EXPECT_EQ(read_file(path), c.expected) << c.what;
  }
}

TEST(RewritingSink, AFailedCutBeforeTheFirstWriteLeavesTheOldBytes) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  const std::string old = pattern(10000);
  write_file(path, old);
  faulty::install();
  faulty::fail_from(faulty::Call::kTruncate, 1, EIO);
  {
    OpenFile open(path, static_cast<std::int64_t>(old.size()));
    EXPECT_EQ(open.write("a new first line\n"), records::kCutFailed);
    EXPECT_EQ(open.file.cut_error(), EIO);
    EXPECT_TRUE(open.file.output.failed);
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), 0);
  }
  faulty::remove();
  EXPECT_EQ(read_file(path), old);
}

TEST(RewritingSink, AFailedReadOfTheOldBytesLeavesTheFileWholeAndSaysSo) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  const std::string old = pattern(10000);
  write_file(path, old);
  faulty::install();
  faulty::fail_from(faulty::Call::kRead, 1, EIO);
  {
    OpenFile open(path, static_cast<std::int64_t>(old.size()));
    EXPECT_EQ(open.write(old.substr(0, 100)), EIO);
    EXPECT_TRUE(open.file.rewrite.read_failed);
    std::int64_t left = -1;
    EXPECT_EQ(open.file.cut(left), 0);  // the output failed: no cut, as on the way out
    EXPECT_EQ(faulty::count(faulty::Call::kTruncate), 0);
    EXPECT_EQ(faulty::count(faulty::Call::kWrite), 0);
  }
  faulty::remove();
  EXPECT_EQ(read_file(path), old);
}

TEST(RewritingSink, AHandleThatOnlyReadsComparesAndAsksForWritingOnlyWhereABytesMustChange) {
  test_support::TempDir folder;
  const std::string path = folder.file("page.htm");
  const std::string old = pattern(10000);
  struct Case {
    const char* what;
    std::string now;  // the new content
    int write;        // what the write gives
    int cut;          // what the cut of the close gives
  };
  const Case cases[] = {
      {"the same bytes", old, 0, 0},
      {"a byte changed", old.substr(0, 5000) + "~" + old.substr(5001), records::kNeedsWrite, 0},
      {"a prefix: the cut needs writing", old.substr(0, 5000), 0, records::kNeedsWrite},
  };
  for (const Case& c : cases) {
    write_file(path, old);
    {
      OpenFile open(path, static_cast<std::int64_t>(old.size()), records::OpenMode::kRead);
      EXPECT_EQ(open.write(c.now), c.write) << c.what;
      if (c.write == records::kNeedsWrite) {
        EXPECT_EQ(open.file.output.bytes.size, old.size() - 5000) << c.what;
      }
      std::int64_t left = -1;
      if (c.write == 0) {
        EXPECT_EQ(open.file.cut(left), c.cut) << c.what;
      }
    }
    EXPECT_EQ(read_file(path), old) << c.what;
  }
}

}  // namespace

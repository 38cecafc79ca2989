// The line reader on real files: lines split at LF or CR LF into the fields of a layout, the rest
// of a long line passed over, and only the line at the file's first byte looked at for a byte
// order mark or UTF-16 text.
#include "records/bytes/line_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/system/retry.hpp"
#include "test_support.hpp"

namespace {

using records::LineRead;

struct Read {
  LineRead how;       // how the read ended
  std::string field;  // the field of 6 columns, when a line was read
};

// Reads `content` line by line into a field of 6 columns until the reader stops giving lines.
std::vector<Read> read_all(const std::string& content, bool from_editor) {
  test_support::TempDir folder;
  const std::string path = folder.file("lines.txt");
  test_support::write_file(path, content);
  records::Channel channel;
  channel.begin(records::open_file(path.c_str(), records::OpenMode::kRead));
  EXPECT_GE(channel.handle, 0);
  records::LineReader reader;
  reader.begin(from_editor);
  std::vector<Read> reads;
  for (int k = 0; k < 10; ++k) {
    records::Field<6> field;
    const LineRead how = reader.read_line(channel, std::vector<records::In>{records::into(field)});
    const bool line = how == LineRead::kLine || how == LineRead::kLastLine;
    reads.push_back({how, line ? std::string(field.data(), field.size()) : ""});
    if (how != LineRead::kLine) break;
  }
  records::close_file(channel.handle);
  std::free(reader.in.data);
  return reads;
}

TEST(LineReader, SplitsLinesAndLooksOnlyAtTheFirstLineForAMarkOrUtf16) {
  const std::string mark = "\xEF\xBB\xBF";
  const auto kLine = LineRead::kLine;
  const auto kLast = LineRead::kLastLine;
  const auto kEnd = LineRead::kEnd;
  const auto kUtf16 = LineRead::kUtf16;
  struct Case {
    const char* what;
    std::string content;
    bool from_editor;
    std::vector<Read> expected;
  };
  const std::vector<Case> cases = {
      {"LF and CR LF", "ab\r\ncd\n", true, {{kLine, "ab    "}, {kLine, "cd    "}, {kEnd, ""}}},
      {"a long line's rest passed over", "abcdefghij\nk\n", true, {{kLine, "abcdef"}, {kLine, "k     "}, {kEnd, ""}}},
      {"a last line without its end", "ab\nabcdefgh", true, {{kLine, "ab    "}, {kLast, "abcdef"}}},
      {"a short last line without its end", "ab\ncd", true, {{kLine, "ab    "}, {kEnd, ""}}},
      {"a mark at the first byte", mark + "ab\n", true, {{kLine, "ab    "}, {kEnd, ""}}},
      {"a mark in a file the run wrote", mark + "ab\n", false, {{kLine, mark + "ab "}, {kEnd, ""}}},
      {"a mark at the start of line 2", "ab\n" + mark + "c\n", true, {{kLine, "ab    "}, {kLine, mark + "c  "}, {kEnd, ""}}},
      {"UTF-16 by its mark", "\xFF\xFE" "a", true, {{kUtf16, ""}}},
      {"UTF-16 by its NULs", std::string("a\0b\0\n", 5), true, {{kUtf16, ""}}},
      {"NULs in line 2 are text", std::string("ab\na\0b\0\n", 8), true,
       {{kLine, "ab    "}, {kLine, std::string("a\0b\0  ", 6)}, {kEnd, ""}}},
      {"lines taken whole from what was read ahead", "x\nab\r\nabcdef\n\r\nabcdefgh\nc\r\nd\n", true,
       {{kLine, "x     "}, {kLine, "ab    "}, {kLine, "abcdef"}, {kLine, "      "}, {kLine, "abcdef"}, {kLine, "c     "},
        {kLine, "d     "}, {kEnd, ""}}},
  };
  for (const Case& c : cases) {
    const std::vector<Read> reads = read_all(c.content, c.from_editor);
    ASSERT_EQ(reads.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < reads.size(); ++k) {
      EXPECT_EQ(reads[k].how, c.expected[k].how) << c.what << ", read " << k + 1;
      EXPECT_EQ(reads[k].field, c.expected[k].field) << c.what << ", read " << k + 1;
    }
  }
}

// Reads `content` in lines of a field of 6 columns; the columns of each line, until the reader
// stops giving lines.
std::vector<std::size_t> columns_of(const std::string& content) {
  test_support::TempDir folder;
  const std::string path = folder.file("lines.txt");
  test_support::write_file(path, content);
  records::Channel channel;
  channel.begin(records::open_file(path.c_str(), records::OpenMode::kRead));
  EXPECT_GE(channel.handle, 0);
  records::LineReader reader;
  reader.begin(true);
  std::vector<std::size_t> columns;
  for (;;) {
    records::Field<6> field;
    const LineRead how = reader.read_line(channel, std::vector<records::In>{records::into(field)});
    if (how != LineRead::kLine && how != LineRead::kLastLine) break;
    columns.push_back(reader.columns);
    if (how == LineRead::kLastLine) break;
  }
  records::close_file(channel.handle);
  std::free(reader.in.data);
  return columns;
}

TEST(LineReader, TellsTheColumnsOfEachLineItsLineEndAndAByteOrderMarkExcluded) {
  const std::string big(70000, 'b');  // longer than one read
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::size_t> columns;
  };
  const std::vector<Case> cases = {
      {"shorter, exactly as wide, one longer", "ab\nabcdef\nabcdefg\n", {2, 6, 7}},
      {"the same with CR LF", "ab\r\nabcdef\r\nabcdefg\r\n", {2, 6, 7}},
      {"a CR that is text in a long line", "abcdefg\rh\n", {9}},
      {"empty lines", "\n\r\n", {0, 0}},
      {"a mark before the first line", "\xEF\xBB\xBF" "abcdefgh\n", {8}},
      {"a long last line without its end", "ab\nabcdefghij", {2, 10}},
      {"a line longer than one read, CR LF", big + "\r\nab\n", {70000, 2}},
      {"a CR LF split by the end of the first read", std::string(65535, 'c') + "\r\nab\n", {65535, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(columns_of(c.content), c.columns) << c.what;
}

// Reads `first` lines of `content`, then counts the lines left, reading once more when `read_more`.
records::LinesLeft left_after(const std::string& content, int first, bool read_more) {
  test_support::TempDir folder;
  const std::string path = folder.file("lines.txt");
  test_support::write_file(path, content);
  records::Channel channel;
  channel.begin(records::open_file(path.c_str(), records::OpenMode::kRead));
  EXPECT_GE(channel.handle, 0);
  records::LineReader reader;
  reader.begin(false);
  for (int k = 0; k < first; ++k) {
    records::Field<6> field;
    EXPECT_EQ(reader.read_line(channel, std::vector<records::In>{records::into(field)}), LineRead::kLine);
  }
  const records::LinesLeft left = reader.lines_left(channel, read_more);
  records::close_file(channel.handle);
  std::free(reader.in.data);
  return left;
}

TEST(LineReader, CountsTheLinesLeftInWhatWasReadAheadAndOneMoreReadAtMost) {
  std::string many;
  for (int k = 0; k < 100000; ++k) many += "line\n";  // 500000 bytes: more than two reads
  struct Case {
    const char* what;
    std::string content;
    bool read_more;
    long lines;
    bool at_least;
  };
  const std::vector<Case> cases = {
      {"nothing after", "a\nb\n", true, 0, false},
      {"two lines after, the end met by one more read", "a\nb\nc\nd\n", true, 2, false},
      {"two lines after, no more read: the end not met", "a\nb\nc\nd\n", false, 2, true},
      {"an empty line and a last one without its end", "a\nb\n\nlast", true, 2, false},
      // The one more read takes the rest of the file, but meets no end: the reader cannot know it.
      {"a line split by the end of the first read", "a\nb\n" + std::string(65540, 'x') + "\n", true, 1, true},
  };
  for (const Case& c : cases) {
    const records::LinesLeft left = left_after(c.content, 2, c.read_more);
    EXPECT_EQ(left.lines, c.lines) << c.what;
    EXPECT_EQ(left.at_least, c.at_least) << c.what;
  }
  // A tail longer than what was read ahead and one more read: counted as far as that read goes.
  const records::LinesLeft left = left_after("a\nb\n" + many, 2, true);
  EXPECT_TRUE(left.at_least);
  EXPECT_GT(left.lines, 0);
  EXPECT_LT(left.lines, 100000);
}

}  // namespace

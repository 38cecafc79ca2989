// The line reader on real files: lines split at LF or CR LF into the fields of a layout, the rest
// of a long line passed over, and only the line at the file's first byte looked at for a byte
// order mark or UTF-16 text.
#include "records/line_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/retry.hpp"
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

}  // namespace

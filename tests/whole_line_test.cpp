// A line read ahead whole, its fields filled straight from the buffer: each field the line's
// bytes at its columns, blanks past the line's end, whatever the buffer holds after the line, and
// not a byte written outside a field.
#include "records/bytes/whole_line.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using records::In;

struct Part {
  bool field;         // a field, else columns passed over
  std::size_t width;  // its columns
};

// The field of `width` columns from `column` on of a line: its bytes there, then blanks.
std::string expected_field(const std::string& line, std::size_t column, std::size_t width) {
  std::string field = column < line.size() ? line.substr(column, width) : std::string();
  field.resize(width, ' ');
  return field;
}

// Each layout, filled from lines of every length from none to past its width, read ahead in a
// buffer whose bytes after the line are a line feed and then bytes no field may take.
TEST(WholeLine, FillsEachFieldFromTheLineAndBlanksPastItsEnd) {
  const std::vector<std::vector<Part>> layouts = {
      {{true, 5}, {true, 194}},                      // an entry line: its key and its text
      {{true, 5}, {false, 2}, {true, 4}},            // a skip between two fields
      {{true, 1}, {true, 2}, {true, 3}, {true, 4}},  // fields too short for a copy of 4
      {{true, 7}, {true, 8}, {true, 15}, {true, 16}, {true, 17}},
      {{false, 3}, {true, 9}, {false, 1}},
  };
  for (const std::vector<Part>& parts : layouts) {
    std::size_t width = 0;
    for (const Part& part : parts) width += part.width;
    for (std::size_t length = 0; length <= width + 2; ++length) {
      std::string line;
      for (std::size_t k = 0; k < length; ++k) line += static_cast<char>('a' + k % 26);
      const std::string buffer = line + "\n" + std::string(width + 1, '~');
      std::vector<std::string> storage;  // each field with a guard byte on either side
      for (const Part& part : parts) storage.push_back("<" + std::string(part.width, '#') + ">");
      std::vector<In> layout;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        layout.push_back(parts[k].field ? In{In::kField, storage[k].data() + 1, parts[k].width}
                                        : In{In::kSkip, nullptr, parts[k].width});
      }
      records::fill_fields(buffer.data(), length, layout);
      std::size_t column = 0;
      for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string want = parts[k].field ? "<" + expected_field(line, column, parts[k].width) + ">"
                                                : "<" + std::string(parts[k].width, '#') + ">";
        EXPECT_EQ(storage[k], want) << "layout of " << parts.size() << " parts, part " << k << ", line of " << length;
        column += parts[k].width;
      }
    }
  }
}

}  // namespace

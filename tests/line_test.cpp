// Line assembly and splitting over plain buffers.
#include "records/bytes/line.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using records::Buffer;
using records::In;
using records::Item;
using records::Out;
using test_support::native;

// Frees its bytes when a helper below returns or a failed ASSERT leaves the test early. It is not
// to be copied: two owners would free the same data.
struct OwnedBuffer {
  Buffer buffer;  // the bytes assembled
  ~OwnedBuffer() { std::free(buffer.data); }
  // Built from the size, not up to a NUL, so texts with NUL bytes compare whole.
  std::string text() const { return {buffer.data, buffer.size}; }
};

// The line `layout` gives, its end included. The length foretold must be met exactly, as it is
// also what the room is reserved by.
std::string formatted(std::vector<Out> layout) {
  OwnedBuffer owned;
  EXPECT_TRUE(records::reserve(owned.buffer, records::formatted_length(layout)));
  records::append_formatted(owned.buffer, layout);
  EXPECT_EQ(owned.buffer.size, records::formatted_length(layout));
  return owned.text();
}

// The line or lines `items` give. Unlike formatted_length, list_length_bound is only an upper
// limit, so the size may stay below it.
std::string list(std::vector<Item> items) {
  OwnedBuffer owned;
  EXPECT_TRUE(records::reserve(owned.buffer, records::list_length_bound(items)));
  records::append_list(owned.buffer, items);
  EXPECT_LE(owned.buffer.size, records::list_length_bound(items));
  return owned.text();
}

TEST(FormattedLine, WritesEveryElementUnchangedAndNothingBetween) {
  const records::Field<6> padded = {'a', 'b', ' ', ' ', ' ', ' '};
  EXPECT_EQ(formatted({records::lit("<br>"), records::field(padded)}), native("<br>ab    \n"));
  EXPECT_EQ(formatted({records::lit("x"), records::lit("y")}), native("xy\n"));
  // A layout without elements still ends its line.
  EXPECT_EQ(formatted({}), native("\n"));
  // Bytes above 127 and NUL pass unchanged.
  const std::string raw("\xe4\xb8\x80\0\xff", 5);
  // `raw` is made with its length, 5, since its fourth byte is a NUL, and is kept out of native(),
  // which is given the line end alone.
  EXPECT_EQ(formatted({records::lit(raw)}), raw + native("\n"));
}

// Parts of every length up to past the short copies, one after another: each byte in its place,
// none lost or doubled where two copies of a part overlap.
TEST(FormattedLine, PartsOfEveryLengthGoInWholeAndInOrder) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string part = alphabet.substr(0, length);
    const std::string other = alphabet.substr(alphabet.size() - length);
    EXPECT_EQ(formatted({records::lit(part)}), part + native("\n")) << length;
    EXPECT_EQ(formatted({records::lit("<"), records::lit(part), records::lit(other), records::lit(">")}),
              "<" + part + other + ">" + native("\n"))
        << length;
  }
}

// A formatted line has neither the list's leading blank nor its wrap at column 80: 4 + 194 columns
// stay on one line, and the blanks at its end are not trimmed.
TEST(FormattedLine, KeepsTheFullWidthOfALongField) {
  records::Field<194> blank;
  blank.fill(' ');
  std::string line = formatted({records::lit("<br>"), records::field(blank)});
  EXPECT_EQ(line, "<br>" + std::string(194, ' ') + native("\n"));
}

TEST(ListLine, FollowsTheLeadingBlankAndEightyColumnRule) {
  // Items refer to their texts: each text lives for the whole test.
  const std::string text79(79, 'x');
  const std::string text78(78, 'y');
  const std::string text77(77, 'z');
  const std::string text40(40, 'a');
  const std::string text39(39, 'b');
  const std::string text38(38, 'b');
  const std::string header112(112, 'h');
  const std::string text191 = header112 + text79;
  struct Case {
    const char* what;         // the case
    std::vector<Item> items;  // the items of one list line
    std::string expected;     // what the line must be
  };
  const std::vector<Case> cases = {
      {"one text", {records::text("abc")}, " abc\n"},
      {"a long text stays whole on one line", {records::text(header112)}, " " + header112 + "\n"},
      {"text then integer", {records::text("Entries left to write = "), records::integer(26403)},
       " Entries left to write =  26403\n"},
      {"zero is one digit", {records::text("n ="), records::integer(0)}, " n = 0\n"},
      {"negative integer", {records::integer(-42)}, " -42\n"},
      {"two texts join without a blank", {records::text("ab"), records::text("cd")}, " abcd\n"},
      {"an empty text still begins with a blank", {records::text("")}, " \n"},
      {"a text alone reaching column 80 stays whole", {records::text(text79)}, " " + text79 + "\n"},
      {"a text alone past column 80 stays whole", {records::text(text191)}, " " + text191 + "\n"},
      {"a second text reaching column 80 starts a new line",
       {records::text(text40), records::text(text39)},
       " " + std::string(40, 'a') + "\n " + std::string(39, 'b') + "\n"},
      {"a second text ending before column 80 stays",
       {records::text(text40), records::text(text38)},
       " " + std::string(40, 'a') + std::string(38, 'b') + "\n"},
      {"an integer reaching column 80 starts a new line",
       {records::text(text78), records::integer(7)}, " " + text78 + "\n 7\n"},
      {"an integer that still fits", {records::text(text77), records::integer(7)},
       " " + std::string(77, 'z') + " 7\n"},
      {"after a long first text the next text wraps", {records::text(text79), records::text("q")},
       " " + text79 + "\n q\n"},
      {"the most negative integer", {records::integer(-9223372036854775807LL - 1)}, " -9223372036854775808\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.items), native(c.expected)) << c.what;
}

// Integers two digits a step: each length, each pair's edge, both extremes.
TEST(Integers, AreTheirDecimalDigitsAMinusFirstAndNoLeadingZero) {
  struct Case {
    long long value;       // the integer
    const char* expected;  // its digits
  };
  const std::vector<Case> cases = {
      {0, "0"}, {1, "1"}, {9, "9"}, {10, "10"}, {11, "11"}, {19, "19"}, {20, "20"}, {90, "90"}, {99, "99"},
      {100, "100"}, {101, "101"}, {109, "109"}, {110, "110"}, {999, "999"}, {1000, "1000"}, {1001, "1001"},
      {9999, "9999"}, {10000, "10000"}, {10001, "10001"}, {26403, "26403"}, {26404, "26404"}, {99999, "99999"},
      {100000, "100000"}, {2147483647, "2147483647"}, {4294967296LL, "4294967296"},
      {1000000000000000000LL, "1000000000000000000"}, {9223372036854775807LL, "9223372036854775807"},
      {-1, "-1"}, {-9, "-9"}, {-10, "-10"}, {-99, "-99"}, {-100, "-100"}, {-26404, "-26404"},
      {-9223372036854775807LL, "-9223372036854775807"}, {-9223372036854775807LL - 1, "-9223372036854775808"},
  };
  std::vector<Case> edges;
  std::vector<std::string> texts;  // the expected digits of `edges`
  texts.reserve(4 * 18);
  for (std::size_t digits = 1; digits <= 18; ++digits) {
    // 10^digits - 1, all nines, and 10^digits, a one and zeros, either sign (19 nines are past the maxima).
    long long nines = 0;
    for (std::size_t k = 0; k < digits; ++k) nines = nines * 10 + 9;
    texts.push_back(std::string(digits, '9'));
    edges.push_back({nines, texts.back().c_str()});
    texts.push_back("-" + std::string(digits, '9'));
    edges.push_back({-nines, texts.back().c_str()});
    texts.push_back("1" + std::string(digits, '0'));
    edges.push_back({nines + 1, texts.back().c_str()});
    texts.push_back("-1" + std::string(digits, '0'));
    edges.push_back({-nines - 1, texts.back().c_str()});
  }
  std::vector<Case> all = cases;
  all.insert(all.end(), edges.begin(), edges.end());
  for (const Case& c : all) {
    char out[records::kIntegerWidth + 4];
    std::string(sizeof out, '#').copy(out, sizeof out);
    const std::size_t length = records::format_integer(c.value, out);
    EXPECT_EQ(std::string(out, length), c.expected) << c.value;
    EXPECT_EQ(std::string(out + length, sizeof out - length), std::string(sizeof out - length, '#'))
        << c.value << ": a byte past the digits was written";
  }
  // Every progress line a run writes: its count, as the list line shows it.
  for (long long left = 0; left <= 26403; ++left) {
    std::string expected = std::to_string(left);
    ASSERT_EQ(list({records::text("Entries left to write = "), records::integer(left)}),
              native(" Entries left to write =  " + expected + "\n"))
        << left;
  }
}

// A count stepped down in place: the last digit that is not 0 goes down, the 0s after it become
// 9s, and a power of ten loses its first digit; no byte past the digits changes.
TEST(StepDown, LeavesTheDigitsOfOneLessInPlace) {
  struct Case {
    const char* from;      // the digits of a positive count
    const char* expected;  // those of one less
  };
  const Case cases[] = {
      {"1", "0"},         {"2", "1"},         {"9", "8"},         {"10", "9"},
      {"11", "10"},       {"20", "19"},       {"100", "99"},      {"101", "100"},
      {"110", "109"},     {"1000", "999"},    {"10000", "9999"},  {"26403", "26402"},
      {"26400", "26399"}, {"20000", "19999"}, {"99", "98"},       {"9223372036854775807", "9223372036854775806"},
      {"10000000000000000000", "9999999999999999999"},
  };
  for (const Case& c : cases) {
    char digits[records::kIntegerWidth + 4];
    std::string(sizeof digits, '#').copy(digits, sizeof digits);
    const std::string from = c.from;
    from.copy(digits, from.size());
    const std::size_t count = records::step_down(digits, from.size());
    EXPECT_EQ(std::string(digits, count), c.expected) << c.from;
    EXPECT_EQ(std::string(digits + from.size(), sizeof digits - from.size()),
              std::string(sizeof digits - from.size(), '#'))
        << c.from << ": a byte past the digits was written";
  }
  // Every count the progress lines go through, stepped down from the first: each as its own digits.
  char digits[records::kIntegerWidth];
  std::size_t count = records::format_integer(26403, digits);
  for (long long left = 26402; left >= 0; --left) {
    count = records::step_down(digits, count);
    ASSERT_EQ(std::string(digits, count), std::to_string(left));
  }
}

// A text and a count, as the progress line is: one line whatever the count, up to the longest
// text that leaves room for the longest count; a text one byte longer may see the count wrap.
TEST(ListLine, ATextAndACountStayOnOneLineWhereTheyFit) {
  const std::string text58(58, 't');
  const std::string text59(59, 'u');
  struct Case {
    const char* what;         // the case
    std::vector<Item> items;  // the items of one list line
    std::string expected;     // what the line must be
  };
  const std::vector<Case> cases = {
      {"no text", {records::text(""), records::integer(5)}, "  5\n"},
      {"the progress line's first", {records::text("Entries left to write = "), records::integer(26403)},
       " Entries left to write =  26403\n"},
      {"the progress line's last", {records::text("Entries left to write = "), records::integer(0)},
       " Entries left to write =  0\n"},
      {"a count of 10", {records::text("n ="), records::integer(10)}, " n = 10\n"},
      {"a count of 99", {records::text("n ="), records::integer(99)}, " n = 99\n"},
      {"a count of 100", {records::text("n ="), records::integer(100)}, " n = 100\n"},
      {"the longest text and the most negative count",
       {records::text(text58), records::integer(-9223372036854775807LL - 1)},
       " " + text58 + " -9223372036854775808\n"},
      {"the longest text and the largest count", {records::text(text58), records::integer(9223372036854775807LL)},
       " " + text58 + " 9223372036854775807\n"},
      {"a longer text: the 20-character count reaches column 80", {records::text(text59),
       records::integer(-9223372036854775807LL - 1)}, " " + text59 + "\n -9223372036854775808\n"},
      {"a longer text: a 19-character count still fits", {records::text(text59),
       records::integer(9223372036854775807LL)}, " " + text59 + " 9223372036854775807\n"},
      {"a count first", {records::integer(7), records::text("x")}, " 7x\n"},
      {"two counts", {records::text("a"), records::integer(1), records::integer(2)}, " a 1 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(list(c.items), native(c.expected)) << c.what;
}

TEST(ListLine, PassesHighBytesAndNulUnchanged) {
  // The length is given because the first byte is a NUL: without it the string would be empty and
  // the test would prove nothing.
  const std::string raw("\0\x80\xfe", 3);
  EXPECT_EQ(list({records::text(raw)}), " " + raw + native("\n"));
}

// Columns are bytes, not characters: in the multi-byte case the first field takes one whole
// character and two bytes of the next, and the cut is not repaired.
TEST(SplitLine, PadsMissingColumnsAndSkipsAsTheLayoutSays) {
  struct Case {
    const char* what;       // the case
    std::string line;       // the line's text, line end excluded
    std::string first;      // expected 5-column field
    std::string second;     // expected 4-column field after a skip of 2
  };
  const std::vector<Case> cases = {
      {"exact width", "ABCDE..wxyz", "ABCDE", "wxyz"},
      {"longer than the layout", "ABCDE..wxyz-and-more", "ABCDE", "wxyz"},
      {"ends inside the second field", "ABCDE..wx", "ABCDE", "wx  "},
      {"ends inside the skip", "ABCDE.", "ABCDE", "    "},
      {"shorter than the first field", "AB", "AB   ", "    "},
      {"empty", "", "     ", "    "},
      {"multi-byte text cut at a column", "\xe4\xb8\x80\xe4\xb8..\xe4\xb8\x80x", "\xe4\xb8\x80\xe4\xb8",
       "\xe4\xb8\x80x"},
  };
  for (const Case& c : cases) {
    records::Field<5> first;
    records::Field<4> second;
    // Filled with a byte no case expects, so a column split_line leaves unwritten shows: "AB" must
    // give "AB   ", not "AB###".
    first.fill('#');
    second.fill('#');
    // The layout refers to the two fields, so they receive their columns through it and must
    // outlive it.
    const std::vector<In> layout = {records::into(first), records::skip(2), records::into(second)};
    // 5 + 2 + 4: skipped columns count in the width.
    EXPECT_EQ(records::layout_width(layout), 11u);
    records::split_line(c.line.data(), c.line.size(), layout);
    EXPECT_EQ(std::string(first.data(), first.size()), c.first) << c.what;
    EXPECT_EQ(std::string(second.data(), second.size()), c.second) << c.what;
  }
}

TEST(Reserve, GrowsAndKeepsWhatIsHeld) {
  OwnedBuffer owned;
  ASSERT_TRUE(records::reserve(owned.buffer, 3));
  records::append_formatted(owned.buffer, std::vector<Out>{records::lit("ab")});
  ASSERT_TRUE(records::reserve(owned.buffer, 100000));
  // The room asked for is free room beyond the bytes held, not the total capacity.
  EXPECT_GE(owned.buffer.capacity - owned.buffer.size, 100000u);
  // The bytes may have moved as the buffer grew; they must read the same.
  EXPECT_EQ(owned.text(), native("ab\n"));
}

}  // namespace

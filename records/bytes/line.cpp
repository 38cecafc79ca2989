#include "records/bytes/line.hpp"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "records/bytes/copy.hpp"

namespace records {

namespace {

constexpr std::size_t kListWrapColumn = 80;  // a list item may not reach this column

void put(Buffer& buffer, const char* bytes, std::size_t count) {
  copy_bytes(buffer.data + buffer.size, bytes, count);
  buffer.size += count;
}

void put(Buffer& buffer, char byte) { buffer.data[buffer.size++] = byte; }

void end_line(Buffer& buffer) { put(buffer, kLineEnd.data(), kLineEnd.size()); }

}  // namespace

// ---- integers, two digits a step ----
// Invariant: format_integer writes exactly the decimal digits of `value`, a minus first when it
// is negative and no leading zero but for 0 itself: the digits are counted first, then put in
// their places from the last, two at a time (the pair of each remainder by 100 from one table),
// the first one alone when their count is odd.

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
static_assert(sizeof kDigitPairs == 201);

// The decimal digits of `magnitude`, 1 to 20: from its highest bit, the power of ten at or below
// 2 to that bit (1233 / 4096 is just above log10 2), less one when `magnitude` is below it.
std::size_t digit_count(unsigned long long magnitude) {
  static constexpr unsigned long long kPowers[20] = {1ULL,
                                                     10ULL,
                                                     100ULL,
                                                     1000ULL,
                                                     10000ULL,
                                                     100000ULL,
                                                     1000000ULL,
                                                     10000000ULL,
                                                     100000000ULL,
                                                     1000000000ULL,
                                                     10000000000ULL,
                                                     100000000000ULL,
                                                     1000000000000ULL,
                                                     10000000000000ULL,
                                                     100000000000000ULL,
                                                     1000000000000000ULL,
                                                     10000000000000000ULL,
                                                     100000000000000000ULL,
                                                     1000000000000000000ULL,
                                                     10000000000000000000ULL};
  const unsigned long long value = magnitude | 1;  // 0 has one digit, as 1 has
  const auto bits = static_cast<std::size_t>(64 - std::countl_zero(value));
  const std::size_t power = bits * 1233 >> 12;  // 0 to 19
  return power + 1 - (value < kPowers[power] ? 1 : 0);
}

}  // namespace

std::size_t format_integer(long long value, char* out) {
  // Work on the magnitude as unsigned so the most negative value has one too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  const std::size_t sign = value < 0 ? 1 : 0;
  const std::size_t length = sign + digit_count(magnitude);
  if (sign != 0) out[0] = '-';
  char* place = out + length;  // just past the next digits to put
  while (magnitude >= 100) {
    const unsigned long long pair = magnitude % 100;
    magnitude /= 100;
    place -= 2;
    std::memcpy(place, kDigitPairs + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    std::memcpy(place - 2, kDigitPairs + 2 * magnitude, 2);
  } else {
    place[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
}

// ---- a count stepped down in place ----
// Invariant: for the digits of a positive value, as format_integer writes them, step_down leaves
// those of the value less one, as format_integer would write them: the last digit that is not 0
// goes down by one and every 0 after it becomes 9; when that leaves a 0 first and more digits
// after it (10, 100, ...), the rest moves up one place over it. No digit but those changed is
// touched, so a count that goes down by one per line costs a digit or two, not a division.
std::size_t step_down(char* digits, std::size_t count) {
  std::size_t at = count;
  while (digits[--at] == '0') digits[at] = '9';
  --digits[at];
  if (at == 0 && digits[0] == '0' && count > 1) {
    std::memmove(digits, digits + 1, count - 1);
    return count - 1;
  }
  return count;
}

bool reserve(Buffer& buffer, std::size_t more) {
  if (buffer.capacity - buffer.size >= more) return true;
  std::size_t wanted = buffer.size + more;
  std::size_t capacity = buffer.capacity == 0 ? 4096 : buffer.capacity;
  while (capacity < wanted) capacity *= 2;
  void* grown = std::realloc(buffer.data, capacity);
  if (grown == nullptr) return false;
  buffer.data = static_cast<char*>(grown);
  buffer.capacity = capacity;
  return true;
}

std::size_t formatted_length(std::span<const Out> layout) {
  std::size_t length = kLineEnd.size();
  for (const Out& element : layout) length += element.text.size();
  return length;
}

void append_formatted(Buffer& buffer, std::span<const Out> layout) {
  for (const Out& element : layout) put(buffer, element.text.data(), element.text.size());
  end_line(buffer);
}

// ---- a text and a count on one line ----
// Invariant: a list line of one text of at most kShortText bytes and then one integer is a blank,
// the text, a blank, the integer's digits and the line end, and takes at most kShortListLine
// bytes: the integer, of at most 21 characters with its blank, then ends before column 80, so the
// 80-column rule never breaks the line, and the general assembly below would make the same
// bytes. The progress line, once per entry, is such a line.

namespace {

constexpr std::size_t kShortText = kListWrapColumn - 2 - kIntegerWidth;  // 58 bytes
// The general rule breaks the line before the integer only when the blank, the text and the
// integer's characters reach column 80.
static_assert(1 + kShortText + kIntegerWidth < kListWrapColumn);
constexpr std::size_t kShortListLine = 1 + kShortText + 1 + kIntegerWidth + kLineEnd.size();

bool is_text_and_count(std::span<const Item> items) {
  return items.size() == 2 && items[0].kind == Item::kText && items[1].kind == Item::kInteger &&
         items[0].text.size() <= kShortText;
}

void append_text_and_count(Buffer& buffer, std::string_view text, long long value) {
  char* at = buffer.data + buffer.size;
  *at++ = ' ';
  copy_bytes(at, text.data(), text.size());
  at += text.size();
  *at++ = ' ';
  at += format_integer(value, at);
  copy_bytes(at, kLineEnd.data(), kLineEnd.size());
  at += kLineEnd.size();
  buffer.size = static_cast<std::size_t>(at - buffer.data);
}

// ---- one text alone ----
// Invariant: a list line of one text is a blank, the text and the line end, however long the
// text: the 80-column rule breaks a line only before an item that follows another on it, so the
// general assembly below would make the same bytes. The header, back link, read-me and page end
// lines are such lines.
bool is_one_text(std::span<const Item> items) { return items.size() == 1 && items[0].kind == Item::kText; }

}  // namespace

void append_assembled(Buffer& buffer, std::string_view line) {
  put(buffer, line.data(), line.size());
  end_line(buffer);
}

std::size_t list_length_bound(std::span<const Item> items) {
  if (is_one_text(items)) return 1 + items[0].text.size() + kLineEnd.size();
  if (is_text_and_count(items)) return kShortListLine;
  std::size_t length = kLineEnd.size();
  for (const Item& item : items) {
    // A line end and a blank may come before each item.
    length += kLineEnd.size() + 1 + (item.kind == Item::kText ? item.text.size() : 1 + kIntegerWidth);
  }
  return length;
}

void append_list(Buffer& buffer, std::span<const Item> items) {
  if (is_one_text(items)) {
    put(buffer, ' ');
    put(buffer, items[0].text.data(), items[0].text.size());
    end_line(buffer);
    return;
  }
  if (is_text_and_count(items)) {
    append_text_and_count(buffer, items[0].text, items[1].value);
    return;
  }
  std::size_t column = 0;  // characters of the current line so far
  for (const Item& item : items) {
    if (item.kind == Item::kText) {
      if (column > 0 && column + item.text.size() >= kListWrapColumn) {
        end_line(buffer);
        column = 0;
      }
      if (column == 0) {
        put(buffer, ' ');
        column = 1;
      }
      put(buffer, item.text.data(), item.text.size());
      column += item.text.size();
    } else {
      char digits[kIntegerWidth];
      std::size_t count = format_integer(item.value, digits);
      if (column > 0 && column + count >= kListWrapColumn) {
        end_line(buffer);
        column = 0;
      }
      put(buffer, ' ');
      // The room reserved holds every digit a long long can have: all of `digits` goes in one
      // copy of a known size, and the line goes on after its `count`.
      std::memcpy(buffer.data + buffer.size, digits, sizeof digits);
      buffer.size += count;
      column += 1 + count;
    }
  }
  end_line(buffer);
}

std::size_t layout_width(std::span<const In> layout) {
  std::size_t width = 0;
  for (const In& element : layout) width += element.width;
  return width;
}

void split_line(const char* line, std::size_t length, std::span<const In> layout) {
  std::size_t column = 0;  // bytes of the line used so far
  for (const In& element : layout) {
    std::size_t present = column < length ? length - column : 0;
    std::size_t taken = present < element.width ? present : element.width;
    if (element.kind == In::kField) {
      if (taken > 0) std::memcpy(element.data, line + column, taken);
      std::memset(element.data + taken, ' ', element.width - taken);
    }
    column += taken;
  }
}

}  // namespace records

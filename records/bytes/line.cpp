#include "records/bytes/line.hpp"

#include <cstdlib>
#include <cstring>

namespace records {

namespace {

constexpr std::size_t kListWrapColumn = 80;  // a list item may not reach this column

void put(Buffer& buffer, const char* bytes, std::size_t count) {
  std::memcpy(buffer.data + buffer.size, bytes, count);
  buffer.size += count;
}

void put(Buffer& buffer, char byte) { buffer.data[buffer.size++] = byte; }

void end_line(Buffer& buffer) { put(buffer, kLineEnd.data(), kLineEnd.size()); }

}  // namespace

// ---- integers, two digits a step ----
// Invariant: format_integer writes exactly the decimal digits of `value`, a minus first when it
// is negative and no leading zero but for 0 itself: the digits are taken from the end two at a
// time (the pair of each remainder by 100 from one table), the last one or two alone, into a
// buffer of kIntegerWidth bytes, which every long long fits, and then copied out whole.

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
static_assert(sizeof kDigitPairs == 201);

}  // namespace

std::size_t format_integer(long long value, char* out) {
  char digits[kIntegerWidth];
  char* const end = digits + kIntegerWidth;
  char* first = end;  // the first byte written so far
  // Work on the magnitude as unsigned so the most negative value has one too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  while (magnitude >= 100) {
    const unsigned long long pair = magnitude % 100;
    magnitude /= 100;
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * magnitude, 2);
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--first = '-';
  const auto length = static_cast<std::size_t>(end - first);
  std::memcpy(out, first, length);
  return length;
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

std::size_t list_length_bound(std::span<const Item> items) {
  std::size_t length = kLineEnd.size();
  for (const Item& item : items) {
    // A line end and a blank may come before each item.
    length += kLineEnd.size() + 1 + (item.kind == Item::kText ? item.text.size() : 1 + kIntegerWidth);
  }
  return length;
}

void append_list(Buffer& buffer, std::span<const Item> items) {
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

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

std::size_t format_integer(long long value, char* out) {
  char digits[kIntegerWidth];
  std::size_t count = 0;
  // Work on the magnitude as unsigned so the most negative value has one too.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (count > 0) out[length++] = digits[--count];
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
      put(buffer, digits, count);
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

#include "records/bytes/whole_line.hpp"

#include <cstring>

namespace records {

namespace {

// Copies `size` bytes from `from` to `to`; a field of fewer than 16 columns, as a key is, by
// copies of a known size that overlap, with no call made.
inline void copy_field(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t k = 0; k < size; ++k) to[k] = from[k];
  }
}

}  // namespace

void fill_fields(const char* line, std::size_t length, std::span<const In> layout) {
  std::size_t column = 0;  // columns of the layout before the element
  for (const In& element : layout) {
    if (element.kind == In::kField) {
      copy_field(element.data, line + column, element.width);
      if (column + element.width > length) {
        const std::size_t taken = column < length ? length - column : 0;
        std::memset(element.data + taken, ' ', element.width - taken);
      }
    }
    column += element.width;
  }
}

}  // namespace records

/*
 * Fills a line's fields in one pass over the layout, where elements that are not fields only move
 * the column on.
 */
#include "records/bytes/whole_line.hpp"

#include <cstring>

#include "records/bytes/copy.hpp"

namespace records {

void fill_fields(const char* line, std::size_t length, std::span<const In> layout) {
  std::size_t column = 0;  // columns of the layout before the element
  for (const In& element : layout) {
    if (element.kind == In::kField) {
      copy_bytes(element.data, line + column, element.width);
      if (column + element.width > length) {
        // With length 5 and width 4, a field at column 3 keeps 2 bytes and gets 2 blanks; past
        // column 5 the unsigned subtraction would wrap, so 0 is taken.
        const std::size_t taken = column < length ? length - column : 0;
        std::memset(element.data + taken, ' ', element.width - taken);
      }
    }
    column += element.width;
  }
}

}  // namespace records

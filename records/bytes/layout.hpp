// What a caller of the record layer writes and reads lines with: fixed fields, and the
// elements of output layouts, list lines and input layouts.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace records {

/// A text of N columns, padded with blanks on the right.
template <std::size_t N>
using Field = std::array<char, N>;

/// One element of an output layout: a literal text or a fixed field, both written unchanged.
struct Out {
  enum Kind : unsigned char { kLiteral, kField } kind;  // how the diagnostic names it
  std::string_view text;                                // the bytes to write
};
inline Out lit(std::string_view text) { return {Out::kLiteral, text}; }
template <std::size_t N>
Out field(const Field<N>& value) { return {Out::kField, {value.data(), N}}; }

/// One item of a list line: a text of fixed width or an integer.
struct Item {
  enum Kind : unsigned char { kText, kInteger } kind;  // which of the two
  std::string_view text;                               // the text, for kText
  long long value;                                     // the number, for kInteger
};
inline Item text(std::string_view value) { return {Item::kText, value, 0}; }
inline Item integer(long long value) { return {Item::kInteger, {}, value}; }

/// One element of an input layout: a fixed field to fill or a column skip.
struct In {
  enum Kind : unsigned char { kField, kSkip } kind;  // fill or pass over
  char* data;                                        // the field's storage, for kField
  std::size_t width;                                 // columns taken
};
template <std::size_t N>
In into(Field<N>& target) { return {In::kField, target.data(), N}; }
inline In skip(std::size_t columns) { return {In::kSkip, nullptr, columns}; }

/// The lines a file holds after the last one read, as far as they were counted.
struct LinesLeft {
  long lines;     // lines counted, a last one without its line end included
  bool at_least;  // the file may hold more: its end was not met
};

}  // namespace records

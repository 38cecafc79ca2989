// Line assembly and line splitting: plain code over a buffer. The unit layer moves
// the finished lines; nothing here touches a file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "records/bytes/layout.hpp"

namespace records {

/// The line end of every line written: CR LF on Windows, LF elsewhere. A read takes either.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

/// A growable byte buffer.
struct Buffer {
  char* data = nullptr;       // malloc'd bytes, or null before first use
  std::size_t size = 0;       // bytes held
  std::size_t capacity = 0;   // bytes allocated
};

/// Makes room for `more` bytes after those held; false when memory runs out.
bool reserve(Buffer& buffer, std::size_t more);

constexpr std::size_t kIntegerWidth = 20;  // sign and digits of any long long

/// Writes the decimal digits of `value` into `out` (kIntegerWidth bytes), a minus first when negative; returns the count.
std::size_t format_integer(long long value, char* out);

/// Turns `digits`, the `count` decimal digits of a positive integer as format_integer writes them, into those of one
/// less, in place; returns their new count (one fewer from a power of ten).
std::size_t step_down(char* digits, std::size_t count);

/// Bytes a formatted line takes, its line end included.
std::size_t formatted_length(std::span<const Out> layout);
/// Appends a formatted line and its line end; the caller reserved formatted_length().
void append_formatted(Buffer& buffer, std::span<const Out> layout);

/// Appends `line`, a formatted or list line assembled before, and its line end; the caller reserved its size and the
/// line end's.
void append_assembled(Buffer& buffer, std::string_view line);

/// Most bytes a list line can take, its line ends included.
std::size_t list_length_bound(std::span<const Item> items);
/// Appends a list line (a leading blank, the 80-column rule) and its line end(s); the caller reserved list_length_bound().
void append_list(Buffer& buffer, std::span<const Item> items);

/// Columns an input layout takes.
std::size_t layout_width(std::span<const In> layout);
/// Fills the fields from one line's text (line end excluded); columns past its end read as blanks.
void split_line(const char* line, std::size_t length, std::span<const In> layout);

}  // namespace records

// What both sample makers share: their pseudo-random numbers (splitmix64, the same sequence on
// every platform), the decimal digits of a number, blank-padded fields and the header line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sample {

struct Random {
  std::uint64_t state;  // splitmix64 state

  std::uint64_t next() {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A number in 0..n-1; n must not be 0.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

// Appends the decimal digits of `value`.
inline void append_number(std::string& out, std::uint32_t value) { out += std::to_string(value); }

// Appends `text` padded with blanks to `width` columns; `text` must fit.
inline void append_field(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  out.append(width - text.size(), ' ');
}

// Appends the header line: the entry count, two blanks, then name, code and conversion, each in its
// columns with one blank between them, and a line feed.
inline void append_header(std::string& out, std::uint32_t entries, std::string_view name, std::string_view code,
                          std::string_view conv) {
  append_number(out, entries);
  out += "  ";
  append_field(out, name, 48);
  out += ' ';
  append_field(out, code, 24);
  out += ' ';
  append_field(out, conv, 41);
  out += '\n';
}

}  // namespace sample

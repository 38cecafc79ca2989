// ASCII letter case, the one case the program folds: 'a' to 'z' and 'A' to 'Z' change, every
// other byte stays as it is, those above 0x7F among them, whatever character set they are of.
#pragma once

#include <cstddef>
#include <string_view>

namespace records {

/// `c` in upper case when it is an ASCII letter, else `c`.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// `c` in lower case when it is an ASCII letter, else `c`.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Whether `a` and `b` are the same bytes, ASCII letter case aside.
constexpr bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (ascii_upper(a[k]) != ascii_upper(b[k])) return false;
  }
  return true;
}

}  // namespace records

// The columns of an entry line looked at a word of 8 bytes a step. Invariant: each routine tells,
// for every text, exactly what a walk of one byte a step tells. A step passes over ASCII bytes
// alone, found so by one test of a word's high bits. ASCII bytes are whole characters in UTF-8
// and in each character set the notes know whose characters take more bytes than one, so a walk
// that stands at the start of a character before them stands at one after them. A byte beyond
// ASCII is never stepped over: the walk stops at it and looks at it alone. Where the machine looks
// at 16 bytes at once, UTF-8 is judged from the places of a text's bytes beyond ASCII marked first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace halvok::scan {

namespace detail {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;  // the high bit of each byte of a word

// The 8 bytes at `bytes` as one word, the first of them its lowest byte on a little-endian machine.
inline std::uint64_t word_at(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Of a word's high bits, at least one set, how many bytes come before the first byte that has it.
inline std::size_t bytes_before(std::uint64_t high) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  return static_cast<std::size_t>(std::countl_zero(high)) / 8;
}

}  // namespace detail

/// The first place from `k` (at most `size`) on where the `size` bytes at `bytes` hold a byte beyond ASCII (0x80 and
/// above); `size` when none does.
inline std::size_t next_beyond_ascii(const unsigned char* bytes, std::size_t size, std::size_t k) {
  // Four words a step while none holds a byte beyond ASCII, then one.
  while (size - k >= 32) {
    const std::uint64_t any = detail::word_at(bytes + k) | detail::word_at(bytes + k + 8) |
                              detail::word_at(bytes + k + 16) | detail::word_at(bytes + k + 24);
    if ((any & detail::kHighBits) != 0) break;
    k += 32;
  }
  while (size - k >= 8) {
    const std::uint64_t high = detail::word_at(bytes + k) & detail::kHighBits;
    if (high != 0) return k + detail::bytes_before(high);
    k += 8;
  }
  if (k == size) return size;
  if (size >= 8) {
    // The last word of the text, its bytes before `k` shifted out.
    const unsigned shift = static_cast<unsigned>(8 - (size - k)) * 8;
    std::uint64_t high = detail::word_at(bytes + size - 8) & detail::kHighBits;
    if constexpr (std::endian::native == std::endian::little) {
      high >>= shift;
    } else {
      high <<= shift;
    }
    return high == 0 ? size : k + detail::bytes_before(high);
  }
  while (k < size && bytes[k] < 0x80) ++k;
  return k;
}

/// The same for a text.
inline std::size_t next_beyond_ascii(std::string_view text, std::size_t k) {
  return next_beyond_ascii(reinterpret_cast<const unsigned char*>(text.data()), text.size(), k);
}

/// Whether `text` holds a byte beyond ASCII.
inline bool beyond_ascii(std::string_view text) { return next_beyond_ascii(text, 0) != text.size(); }

/// What a text is as UTF-8.
enum class Utf8 : unsigned char {
  kValid,    // UTF-8 throughout: no overlong form, surrogate, code above U+10FFFF or character cut
  kCut,      // UTF-8 up to a character that begins in it and runs past its end
  kInvalid,  // neither
};

/// What `columns` are as UTF-8. A character cut after its lead byte is judged as though the next byte were the least
/// continuation byte (0x80): a lone 0xE0 or 0xF0 at the end, which only an overlong form would go on from there, is
/// kInvalid.
Utf8 utf8(std::string_view columns);

constexpr std::size_t kTextColumns = 194;  // the columns of an entry line's text
constexpr std::size_t kLineColumns = 199;  // and of its key and text

/// What the kTextColumns bytes at `columns` are as UTF-8, as utf8() tells, judged by code made for that count.
Utf8 utf8_of_text(const char* columns);
/// The same for the kLineColumns bytes of an entry line's key and text.
Utf8 utf8_of_line(const char* columns);

}  // namespace halvok::scan

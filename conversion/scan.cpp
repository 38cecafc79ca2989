#include "conversion/scan.hpp"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvok::scan {

namespace {

// What a lead byte asks of the character it begins: its length, 0 for a byte that begins none,
// and the range its second byte must be in (no overlong form, surrogate or code above U+10FFFF).
// A byte that begins none takes no second byte: its `low` is above every byte. Where four bytes
// from the lead are at hand, the character they begin is whole exactly when those bytes, the lead
// the lowest, masked by `mask` are `value`; a lead whose second byte's range no mask tells (0xF0)
// and a byte that begins none have a `value` no masked bytes are, and are judged by the range.
struct Lead {
  unsigned length;     // bytes of the character, or 0
  unsigned low;        // the least the second byte may be
  unsigned span;       // how many more than `low` it may be
  std::uint32_t mask;  // the bits of the four bytes that tell a whole character
  std::uint32_t value;  // and what they are then
};

constexpr std::array<Lead, 256> lead_rules() {
  std::array<Lead, 256> rules{};
  for (unsigned lead = 0; lead < 256; ++lead) {
    unsigned length = 0;
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    if (lead >= 0xe0 && lead <= 0xef) length = 3;
    if (lead >= 0xf0 && lead <= 0xf4) length = 4;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
    // The bits of the second byte that tell its range: 0xC0 for 0x80 to 0xBF, 0xE0 for half of it,
    // 0xF0 for a quarter, none for the range 0x90 to 0xBF.
    const unsigned second_bits = high - low == 0x3f ? 0xc0 : high - low == 0x1f ? 0xe0 : high - low == 0x0f ? 0xf0 : 0;
    std::uint32_t mask = 0xff | std::uint32_t{second_bits} << 8;
    std::uint32_t value = lead | std::uint32_t{low} << 8;
    for (unsigned n = 2; n < length; ++n) {
      mask |= std::uint32_t{0xc0} << (8 * n);
      value |= std::uint32_t{0x80} << (8 * n);
    }
    if (length == 0 || second_bits == 0) {
      mask = 0;
      value = 1;
    }
    rules[lead] = length == 0 ? Lead{0, 0x100, 0, mask, value} : Lead{length, low, high - low, mask, value};
  }
  return rules;
}

constexpr std::array<Lead, 256> kLeads = lead_rules();  // the rule of each lead byte

// The first place from `k` on where the `size` bytes at `bytes` hold a byte beyond ASCII, or
// `size`: what next_beyond_ascii() tells, found 16 bytes a step where the machine looks at 16 at
// once, the last 16 of the text looked at again for the rest.
inline std::size_t skip_ascii(const unsigned char* bytes, std::size_t size, std::size_t k) {
#if defined(__SSE2__)
  if (size >= 16) {
    while (size - k >= 16) {
      const auto high = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k))));
      if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high));
      k += 16;
    }
    if (k == size) return size;
    // The last 16 bytes, those before `k` shifted out.
    const auto high = static_cast<unsigned>(
                          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16)))) >>
                      (16 - (size - k));
    return high == 0 ? size : k + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  return next_beyond_ascii(bytes, size, k);
}

// The four bytes at `bytes`, the first the lowest.
inline std::uint32_t four_at(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// The character whose lead byte (0x80 or above) is at `bytes[k]`, judged byte by byte: its length,
// or 0 for no character (`cut` false) or a character cut at the end (`cut` true).
std::size_t character_at(const unsigned char* bytes, std::size_t size, std::size_t k, bool& cut) {
  const Lead& rule = kLeads[bytes[k]];
  if (rule.length == 0) return 0;
  const std::size_t have = size - k < rule.length ? size - k : rule.length;
  const unsigned second = have > 1 ? bytes[k + 1] : 0x80;
  if (second - rule.low > rule.span) return 0;
  for (std::size_t n = 2; n < have; ++n) {
    if ((bytes[k + n] & 0xc0) != 0x80) return 0;
  }
  cut = have < rule.length;
  return cut ? 0 : rule.length;
}

#if defined(__SSE2__)
constexpr std::size_t kMarkedMost = 256;  // the most bytes HighBits marks

// The high bits of a text of 16 to kMarkedMost bytes, taken 16 at once: byte k's at bit k % 64 of
// word k / 64, every bit past the text clear.
struct HighBits {
  std::uint64_t words[kMarkedMost / 64] = {};  // the bits

  HighBits(const unsigned char* bytes, std::size_t size) {
    std::size_t k = 0;
    for (; size - k >= 16; k += 16) words[k / 64] |= std::uint64_t{sixteen_at(bytes + k)} << (k % 64);
    // The last 16 bytes, those before `k` shifted out.
    if (k < size) words[k / 64] |= std::uint64_t{sixteen_at(bytes + size - 16) >> (16 - (size - k))} << (k % 64);
  }

  static unsigned sixteen_at(const unsigned char* bytes) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))));
  }

  // The first place from `k` (below `size`) on whose byte is beyond ASCII, or `size`.
  std::size_t next(std::size_t size, std::size_t k) const {
    std::size_t word = k / 64;
    const std::uint64_t bits = words[word] >> (k % 64);
    if (bits != 0) return k + static_cast<std::size_t>(std::countr_zero(bits));
    for (++word; word * 64 < size; ++word) {
      if (words[word] != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(words[word]));
    }
    return size;
  }
};
#endif

// A text walked from one byte beyond ASCII to the next: `next(k)` is the first place from `k`
// (below `size`) on that holds a byte beyond ASCII, or `size`. Where four bytes are left a whole
// character is told by one look at them; any other, and a character where fewer are left, by
// character_at().
template <typename Next>
Utf8 utf8_with(const unsigned char* bytes, std::size_t size, const Next& next) {
  std::size_t k = next(0);
  while (k < size) {
    const Lead& rule = kLeads[bytes[k]];
    if (size - k >= 4 && (four_at(bytes + k) & rule.mask) == rule.value) {
      k += rule.length;
    } else {
      bool cut = false;
      const std::size_t length = character_at(bytes, size, k, cut);
      if (length == 0) return cut ? Utf8::kCut : Utf8::kInvalid;
      k += length;
    }
    if (k < size) k = next(k);
  }
  return Utf8::kValid;
}

// What the `N` bytes at `columns` are as UTF-8, by code made for that count.
template <std::size_t N>
Utf8 utf8_of(const char* columns) {
  static_assert(N >= 16 && N <= 256);
  const auto* bytes = reinterpret_cast<const unsigned char*>(columns);
#if defined(__SSE2__)
  const HighBits high(bytes, N);
  return utf8_with(bytes, N, [&](std::size_t k) { return high.next(N, k); });
#else
  return utf8_with(bytes, N, [&](std::size_t k) { return skip_ascii(bytes, N, k); });
#endif
}

}  // namespace

// A text of 16 to 256 bytes, as an entry line's columns are, has the places of its bytes beyond
// ASCII marked first where the machine looks at 16 bytes at once; any other is walked.
Utf8 utf8(std::string_view columns) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(columns.data());
  const std::size_t size = columns.size();
#if defined(__SSE2__)
  if (size >= 16 && size <= kMarkedMost) {
    const HighBits high(bytes, size);
    return utf8_with(bytes, size, [&](std::size_t k) { return high.next(size, k); });
  }
#endif
  return utf8_with(bytes, size, [&](std::size_t k) { return skip_ascii(bytes, size, k); });
}

Utf8 utf8_of_text(const char* columns) { return utf8_of<kTextColumns>(columns); }

Utf8 utf8_of_line(const char* columns) { return utf8_of<kLineColumns>(columns); }

}  // namespace halvok::scan

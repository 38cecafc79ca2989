#include "conversion/scan.hpp"

namespace halvok::scan {

namespace {

// The character whose lead byte `lead` (0x80 or above) is at `bytes[k]`, judged where fewer than
// four bytes are left (or the lead is of four bytes): its length, or 0 for no character (`cut`
// false) or a character cut at the end (`cut` true).
std::size_t character_near_end(const unsigned char* bytes, std::size_t size, std::size_t k, bool& cut) {
  const unsigned lead = bytes[k];
  std::size_t length = 0;
  unsigned low = 0x80;   // the least the second byte may be
  unsigned high = 0xbf;  // and the most
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // no overlong form
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  const std::size_t have = size - k < length ? size - k : length;
  const unsigned second = have > 1 ? bytes[k + 1] : 0x80;
  if (second < low || second > high) return 0;
  for (std::size_t n = 2; n < have; ++n) {
    if ((bytes[k + n] & 0xc0) != 0x80) return 0;
  }
  cut = have < length;
  return cut ? 0 : length;
}

}  // namespace

// Characters of two and three bytes, the most of any text beyond ASCII, are judged in line where
// four bytes are left; every other one by character_near_end().
Utf8 utf8(std::string_view columns) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(columns.data());
  const std::size_t size = columns.size();
  for (std::size_t k = next_beyond_ascii(bytes, size, 0); k < size; k = next_beyond_ascii(bytes, size, k)) {
    const unsigned lead = bytes[k];
    if (size - k >= 4 && lead >= 0xc2 && lead <= 0xef) {
      const unsigned second = bytes[k + 1];
      if (lead <= 0xdf) {
        if ((second & 0xc0) != 0x80) return Utf8::kInvalid;
        k += 2;
        continue;
      }
      const unsigned third = bytes[k + 2];
      if (((second & 0xc0) | (third & 0xc0) << 8) != 0x8080) return Utf8::kInvalid;
      if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f)) return Utf8::kInvalid;
      k += 3;
      continue;
    }
    bool cut = false;
    const std::size_t length = character_near_end(bytes, size, k, cut);
    if (length == 0) return cut ? Utf8::kCut : Utf8::kInvalid;
    k += length;
  }
  return Utf8::kValid;
}

}  // namespace halvok::scan

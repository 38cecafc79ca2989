#include "conversion/case_fold.hpp"

#include "records/bytes/ascii.hpp"

namespace case_fold {

namespace {

// The code point that begins `bytes` and how many bytes it takes, or a length of 0 when they
// begin with no UTF-8: a stray or missing continuation byte, an overlong form, a surrogate or
// something above U+10FFFF.
struct Decoded {
  char32_t cp;          // the code point
  std::size_t length;   // its bytes, 0 when there is none
};

Decoded decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || length > bytes.size()) return {0, 0};
  char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1fu : length == 3 ? lead & 0x0fu : lead & 0x07u;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xc0) != 0x80) return {0, 0};
    cp = (cp << 6) | (next & 0x3fu);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if ((length > 1 && cp < least) || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return {0, 0};
  return {cp, length};
}

// Appends the UTF-8 bytes of `cp` to `folded`.
void encode(char32_t cp, FoldedKey& folded) {
  char* out = folded.bytes + folded.size;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    folded.size += 1;
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xc0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3f));
    folded.size += 2;
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xe0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out[2] = static_cast<char>(0x80 | (cp & 0x3f));
    folded.size += 3;
  } else {
    out[0] = static_cast<char>(0xf0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (cp & 0x3f));
    folded.size += 4;
  }
}

// The key with its ASCII letters in lower case and every other byte as it is.
FoldedKey ascii_fold(const records::Field<5>& key) {
  FoldedKey folded{};
  for (char c : key) folded.bytes[folded.size++] = records::ascii_lower(c);
  return folded;
}

}  // namespace

char32_t fold_code_point(char32_t cp) {
  // The last range that begins at or before `cp`.
  std::size_t low = 0;
  std::size_t high = kFoldRangeCount;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (kFoldRanges[middle].first <= cp) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == 0) return cp;
  const FoldRange& range = kFoldRanges[low - 1];
  if (cp > range.last || (cp - range.first) % static_cast<char32_t>(range.stride) != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + range.delta);
}

FoldedKey fold_key(const records::Field<5>& key) {
  unsigned char high_bits = 0;
  for (char c : key) high_bits |= static_cast<unsigned char>(c);
  if (high_bits < 0x80) return ascii_fold(key);
  // Five bytes fold to seven at most: only a 2-byte letter grows, by one byte.
  FoldedKey folded{};
  const std::string_view bytes(key.data(), key.size());
  for (std::size_t k = 0; k < bytes.size();) {
    const Decoded decoded = decode(bytes.substr(k));
    if (decoded.length == 0) return ascii_fold(key);
    encode(fold_code_point(decoded.cp), folded);
    k += decoded.length;
  }
  return folded;
}

}  // namespace case_fold

#include "records/bytes/names.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/bytes/ascii.hpp"

namespace records {

namespace {

// A superscript one, two or three after COM or LPT, as Latin-1/Windows-1252 or as UTF-8.
bool is_superscript_digit(std::string_view s) {
  if (s.size() == 1) return s[0] == '\xb9' || s[0] == '\xb2' || s[0] == '\xb3';
  return s.size() == 2 && s[0] == '\xc2' && is_superscript_digit(s.substr(1));
}

// Whether Windows takes `name` for a device: the part before the first dot, less its
// trailing blanks, is one of the device names, in any case.
bool names_a_device(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  // Sized once, at compile time.
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (same_ignoring_ascii_case(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!same_ignoring_ascii_case(stem, "COM") && !same_ignoring_ascii_case(stem, "LPT")) return false;
  const std::string_view number = base.substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || is_superscript_digit(number);
}

#ifdef _WIN32
// Whether the bytes are UTF-8: no stray or missing continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  for (std::size_t k = 0; k < s.size();) {
    const auto lead = static_cast<unsigned char>(s[k]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4                 ? 4
                                                                              : 0;
    if (length == 0 || k + length > s.size()) return false;
    for (std::size_t n = 1; n < length; ++n) {
      if ((static_cast<unsigned char>(s[k + n]) & 0xc0) != 0x80) return false;
    }
    const auto second = static_cast<unsigned char>(length > 1 ? s[k + 1] : 0);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f)) {
      return false;
    }
    k += length;
  }
  return true;
}
#endif

// ---- the common name, passed at a glance ----
// Invariant: plain_name_passes(name) holds only for a name the whole look below passes, so it
// never lets a refused name through: every byte an ASCII letter, digit or '.' (no NUL, no
// separator, wildcard, control byte or blank, and UTF-8 on every system), the last byte no '.',
// and the part before the first dot neither 3 nor 4 bytes long, as every device name of such
// bytes is (CON, PRN, AUX, NUL; COM and LPT with a digit). A name it does not take is looked at
// the whole way, as are the page names of keys with blanks or bytes above 0x7F.

constexpr std::array<bool, 256> plain_bytes() {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) {
    plain[static_cast<std::size_t>(c)] =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainByte = plain_bytes();

}  // namespace

std::string_view name_of_field(std::string_view field) {
  const char* const start = field.data();
  std::size_t size = field.size();
  // A page name's field holds more blanks after the name than the name has bytes.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;  // eight blanks, in any order of bytes
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, start + size - 8, sizeof word);
    if (word != kBlanks) break;
    size -= 8;
  }
  while (size != 0 && start[size - 1] == ' ') --size;
  return {start, size};
}

bool plain_name_passes(std::string_view name) {
  if (name.empty() || name.back() == '.') return false;
  // The part before the first dot, then the rest: one look at each byte.
  const char* const start = name.data();
  const char* const end = start + name.size();
  const char* at = start;
  while (at != end && *at != '.') {
    if (!kPlainByte[static_cast<unsigned char>(*at)]) return false;
    ++at;
  }
  const std::ptrdiff_t base = at - start;  // bytes before the first dot
  for (; at != end; ++at) {
    if (!kPlainByte[static_cast<unsigned char>(*at)]) return false;
  }
  return base != 3 && base != 4;
}

const char* refused_name_cause(std::string_view name) {
  return plain_name_passes(name) ? nullptr : refused_name_cause_by_every_rule(name);
}

const char* refused_name_cause_by_every_rule(std::string_view name) {
  // A NUL first: the system would see only the name's start.
  if (name.find('\0') != std::string_view::npos) return "the file name holds a NUL byte";
  for (char c : name) {
    switch (c) {
      case '/':
        return "the file name holds a '/': files are opened in the working folder only";
      case '\\':
        return "the file name holds a '\\': files are opened in the working folder only";
      case ':':
        return "the file name holds a ':', which names a stream of another file on Windows";
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        return "the file name holds one of * ? \" < > |, which Windows refuses";
      default:
        if (static_cast<unsigned char>(c) < 0x20) return "the file name holds a control byte, which Windows refuses";
    }
  }
  if (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
    return "the file name ends in a blank or a dot, which Windows drops";
  }
  if (names_a_device(name)) return "the file name is a device's name on Windows";
#ifdef _WIN32
  // Names are opened as UTF-8, the bytes that a page's percent-encoded link stands for.
  if (!is_utf8(name)) return "the file name is not UTF-8, which names are read as on Windows";
#endif
  return nullptr;
}

}  // namespace records

#include "records/bytes/names.hpp"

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
  // Sized once, at compile time: this runs twice for every page (claimed, then opened).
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

}  // namespace

const char* refused_name_cause(std::string_view name) {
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

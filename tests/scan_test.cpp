// The columns looked at a word a step: the first byte beyond ASCII from any place, UTF-8 judged
// whole, cut or invalid, and a character cut by another set's rules, with the byte that counts at
// every place of a word and at the edges of the text.
#include "conversion/scan.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/notes.hpp"

namespace {

using halvok::scan::Utf8;

const char* name_of(Utf8 kind) {
  switch (kind) {
    case Utf8::kValid: return "valid";
    case Utf8::kCut: return "cut";
    case Utf8::kInvalid: return "invalid";
  }
  return "?";
}

// The first place from `k` on of a byte of 0x80 or above, one byte a step.
std::size_t first_beyond_ascii_bytewise(std::string_view text, std::size_t k) {
  while (k < text.size() && static_cast<unsigned char>(text[k]) < 0x80) ++k;
  return k;
}

// What `text` is as UTF-8, one byte a step: each lead's length and the range its second byte
// must be in, a character that runs past the end judged as though 0x80 came next.
Utf8 utf8_bytewise(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    if (lead < 0x80) {
      ++k;
      continue;
    }
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    if (lead >= 0xe0 && lead <= 0xef) length = 3;
    if (lead >= 0xf0 && lead <= 0xf4) length = 4;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
    if (length == 0) return Utf8::kInvalid;
    const std::size_t have = text.size() - k < length ? text.size() - k : length;
    const unsigned second = have > 1 ? static_cast<unsigned char>(text[k + 1]) : 0x80;
    if (second < low || second > high) return Utf8::kInvalid;
    for (std::size_t n = 2; n < have; ++n) {
      if ((static_cast<unsigned char>(text[k + n]) & 0xc0) != 0x80) return Utf8::kInvalid;
    }
    if (have < length) return Utf8::kCut;
    k += length;
  }
  return Utf8::kValid;
}

// Every place a byte beyond ASCII can stand in texts of up to 48 bytes, alone or with a second one
// after it, found from every start; 0x7F, the highest ASCII byte, fills the rest.
TEST(Scan, FindsTheFirstByteBeyondAsciiFromEveryPlace) {
  for (const int beyond : {0x80, 0xc3, 0xff}) {
    for (std::size_t size = 0; size <= 48; ++size) {
      for (std::size_t first = 0; first <= size; ++first) {       // `size`: none
        for (std::size_t second = first; second <= size; ++second) {  // `first` or `size`: no second
          std::string text(size, '\x7f');
          if (first < size) text[first] = static_cast<char>(beyond);
          if (second < size && second != first) text[second] = static_cast<char>(0x80);
          for (std::size_t k = 0; k <= size; ++k) {
            ASSERT_EQ(halvok::scan::next_beyond_ascii(text, k), first_beyond_ascii_bytewise(text, k))
                << "size " << size << ", beyond ASCII at " << first << " and " << second << ", from " << k;
          }
        }
      }
    }
  }
}

// The bytes just outside the text, before and after it, are never looked at.
TEST(Scan, LooksAtNoByteOutsideTheText) {
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::string high(8, '\xff');
    const std::string around = high + std::string(size, 'a') + high;
    const std::string_view text = std::string_view(around).substr(8, size);
    for (std::size_t k = 0; k <= size; ++k) EXPECT_EQ(halvok::scan::next_beyond_ascii(text, k), size) << size;
    EXPECT_FALSE(halvok::scan::beyond_ascii(text)) << size;
    EXPECT_EQ(halvok::scan::utf8(text), Utf8::kValid) << size;
  }
}

// Each case after every count of ASCII bytes from 0 to 17, so that it begins at each place of a
// word, once ending the text and once with ASCII after it.
TEST(Scan, JudgesUtf8WhereverTheCharacterStands) {
  struct Case {
    const char* what;    // the case
    std::string bytes;   // the bytes beyond ASCII
    Utf8 last;           // what a text ending in them is
    Utf8 followed;       // what a text with ASCII after them is
  };
  const std::vector<Case> cases = {
      {"a 2-byte character", "\xc3\xa9", Utf8::kValid, Utf8::kValid},
      {"the lowest 2-byte character", "\xc2\x80", Utf8::kValid, Utf8::kValid},
      {"the highest 2-byte character", "\xdf\xbf", Utf8::kValid, Utf8::kValid},
      {"a 3-byte character", "\xe4\xb8\x80", Utf8::kValid, Utf8::kValid},
      {"the lowest 3-byte character", "\xe0\xa0\x80", Utf8::kValid, Utf8::kValid},
      {"the last character before the surrogates", "\xed\x9f\xbf", Utf8::kValid, Utf8::kValid},
      {"the highest 3-byte character", "\xef\xbf\xbf", Utf8::kValid, Utf8::kValid},
      {"a 4-byte character", "\xf0\x9f\x98\x80", Utf8::kValid, Utf8::kValid},
      {"the lowest 4-byte character", "\xf0\x90\x80\x80", Utf8::kValid, Utf8::kValid},
      {"the highest code", "\xf4\x8f\xbf\xbf", Utf8::kValid, Utf8::kValid},
      {"characters of 2, 3 and 4 bytes together", "\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80", Utf8::kValid,
       Utf8::kValid},
      {"a 2-byte lead alone", "\xc3", Utf8::kCut, Utf8::kInvalid},
      {"a 3-byte lead alone", "\xe4", Utf8::kCut, Utf8::kInvalid},
      {"two bytes of a 3-byte character", "\xe4\xb8", Utf8::kCut, Utf8::kInvalid},
      {"a surrogate's possible lead alone", "\xed", Utf8::kCut, Utf8::kInvalid},
      {"three bytes of a 4-byte character", "\xf0\x9f\x98", Utf8::kCut, Utf8::kInvalid},
      {"the highest lead alone", "\xf4", Utf8::kCut, Utf8::kInvalid},
      {"two bytes of the highest code", "\xf4\x8f", Utf8::kCut, Utf8::kInvalid},
      {"a whole character, then a lead alone", "\xc3\xa9\xe4", Utf8::kCut, Utf8::kInvalid},
      {"the lowest 3-byte character's first two", "\xe0\xa0", Utf8::kCut, Utf8::kInvalid},
      {"the lowest 4-byte character's first two", "\xf0\x90", Utf8::kCut, Utf8::kInvalid},
      {"0xE0 alone: an overlong form would go on from there", "\xe0", Utf8::kInvalid, Utf8::kInvalid},
      {"0xF0 alone: an overlong form would go on from there", "\xf0", Utf8::kInvalid, Utf8::kInvalid},
      {"a continuation byte alone", "\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"the highest continuation byte alone", "\xbf", Utf8::kInvalid, Utf8::kInvalid},
      {"an overlong 2-byte form", "\xc0\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"the other overlong 2-byte lead", "\xc1\xbf", Utf8::kInvalid, Utf8::kInvalid},
      {"an overlong 3-byte form", "\xe0\x80\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"the start of an overlong 3-byte form", "\xe0\x9f", Utf8::kInvalid, Utf8::kInvalid},
      {"a surrogate", "\xed\xa0\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"the start of a surrogate", "\xed\xa0", Utf8::kInvalid, Utf8::kInvalid},
      {"an overlong 4-byte form", "\xf0\x8f\xbf\xbf", Utf8::kInvalid, Utf8::kInvalid},
      {"a code above U+10FFFF", "\xf4\x90\x80\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"a lead no character has", "\xf5\x80\x80\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"the byte 0xFF", "\xff", Utf8::kInvalid, Utf8::kInvalid},
      {"a lead then another lead", "\xc3\xc3", Utf8::kInvalid, Utf8::kInvalid},
      {"a 3-byte lead, a continuation, then ASCII inside", "\xe4\xb8" "a\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"a 2-byte lead then a 3-byte lead", "\xc3\xe4\xb8\x80", Utf8::kInvalid, Utf8::kInvalid},
      {"Latin-1", "\xe9", Utf8::kCut, Utf8::kInvalid},
      {"Latin-1 before ASCII", "\xe9t\xe9", Utf8::kInvalid, Utf8::kInvalid},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::string last = std::string(before, 'x') + c.bytes;
      EXPECT_STREQ(name_of(halvok::scan::utf8(last)), name_of(c.last)) << c.what << " after " << before;
      for (std::size_t after = 1; after <= 9; ++after) {
        const std::string followed = last + std::string(after, '\x7f');
        EXPECT_STREQ(name_of(halvok::scan::utf8(followed)), name_of(c.followed))
            << c.what << " after " << before << ", " << after << " after it";
      }
    }
  }
}

// Every text of up to four bytes from the bytes where UTF-8's rules change, after every count of
// ASCII bytes up to 9, against the rule walked one byte a step.
TEST(Scan, JudgesUtf8AsAWalkOfOneByteAStep) {
  const unsigned char kBytes[] = {0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                  0xc1, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  constexpr std::size_t kCount = sizeof kBytes;
  std::string bytes;
  long judged = 0;
  for (std::size_t length = 1; length <= 4; ++length) {
    std::size_t combinations = 1;
    for (std::size_t n = 0; n < length; ++n) combinations *= kCount;
    for (std::size_t number = 0; number < combinations; ++number) {
      bytes.clear();
      for (std::size_t n = 0, rest = number; n < length; ++n, rest /= kCount) {
        bytes += static_cast<char>(kBytes[rest % kCount]);
      }
      for (std::size_t before = 0; before <= 9; ++before) {
        const std::string text = std::string(before, 'a') + bytes;
        ASSERT_EQ(halvok::scan::utf8(text), utf8_bytewise(text)) << testing::PrintToString(text);
        ++judged;
      }
    }
  }
  EXPECT_EQ(judged, 10L * (19 + 19 * 19 + 19 * 19 * 19 + 19 * 19 * 19 * 19));
}

// Every lead byte with every second byte, and third and fourth bytes on either side of the
// continuation range, with four bytes and more left and with fewer, against the walk of one byte a
// step: each lead's whole characters are told from its four bytes at once.
TEST(Scan, JudgesEveryLeadAndSecondByteAsAWalkOfOneByteAStep) {
  const unsigned char later[] = {0x41, 0x7f, 0x80, 0xbf, 0xc0};
  long judged = 0;
  for (unsigned lead = 0x80; lead <= 0xff; ++lead) {
    for (unsigned second = 0; second <= 0xff; ++second) {
      for (const unsigned char third : later) {
        for (const unsigned char fourth : later) {
          const std::string bytes = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                     static_cast<char>(fourth)};
          for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
            for (std::size_t kept = 1; kept <= 4; ++kept) {
              const std::string text = std::string(before, 'a') + bytes.substr(0, kept) + (kept == 4 ? "zz" : "");
              ASSERT_EQ(halvok::scan::utf8(text), utf8_bytewise(text)) << testing::PrintToString(text);
              ++judged;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(judged, 128L * 256 * 5 * 5 * 3 * 4);
}

// Texts of every size up to past 256, an entry line's 194 and 199 among them (those two also judged
// by the code made for them), where the places of bytes beyond ASCII are marked 16 at a time before
// the walk: a character, whole, cut or wrong, at every place, alone or after another one a word or
// more before it, against the walk of one byte a step.
TEST(Scan, JudgesUtf8OfEveryLengthAsAWalkOfOneByteAStep) {
  const std::vector<std::string> characters = {"\xc3\xa9", "\xe4\xb8\x80", "\xf0\x9f\x98\x80", "\xe4\xb8",
                                               "\xed\xa0\x80", "\xe0\x9f\x80", "\x80", "\xff", "\xf4\x90\x80\x80"};
  const std::size_t sizes[] = {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 194, 199, 255, 256, 257, 300};
  for (const std::size_t size : sizes) {
    for (const std::string& character : characters) {
      for (std::size_t at = 0; at <= size; ++at) {
        for (const std::size_t earlier : {std::size_t{0}, std::size_t{9}, std::size_t{70}}) {
          std::string text(size, 'a');
          if (earlier != 0 && earlier <= at) text.replace(at - earlier, 2, "\xc3\xa9");
          text.replace(at, character.size(), character);
          text.resize(size);
          const Utf8 walked = utf8_bytewise(text);
          ASSERT_EQ(halvok::scan::utf8(text), walked)
              << "size " << size << ", " << testing::PrintToString(character) << " at " << at << ", " << earlier;
          if (size == halvok::scan::kTextColumns) {
            ASSERT_EQ(halvok::scan::utf8_of_text(text.data()), walked)
                << testing::PrintToString(character) << " at " << at << ", " << earlier;
          }
          if (size == halvok::scan::kLineColumns) {
            ASSERT_EQ(halvok::scan::utf8_of_line(text.data()), walked)
                << testing::PrintToString(character) << " at " << at << ", " << earlier;
          }
        }
      }
    }
  }
}

// The notes' checks built on the scan: a character cut by another set's rules, and UTF-8 whole or
// cut, whatever count of ASCII bytes comes before, the answers those of the text alone.
TEST(Scan, NotesFindACutCharacterAfterAnyCountOfAscii) {
  struct Case {
    const char* charset;  // the encoding whose rules cut
    std::string columns;  // the columns read, after the ASCII
    bool cut;             // whether they end inside a character
  };
  const std::vector<Case> cases = {
      {"EUC-JP", "\xb0\xec", false},           {"EUC-JP", "\xb0\xec\xb0", true},
      {"EUC-JP", "\x8e", true},                {"EUC-JP", "\x8f\xa1", true},
      {"EUC-JP", "\x8f\xa1\xa1", false},       {"Shift_JIS", "\x88", true},
      {"Shift_JIS", "\x88\x40", false},        {"Shift_JIS", "\xb1", false},
      {"Shift_JIS", "\x88\x40\x88", true},     {"gb18030", "\xd2", true},
      {"gb18030", "\x81\x30\x81", true},       {"gb18030", "\x81\x30\x81\x30", false},
      {"Big5", "\xa4", true},                  {"EUC-KR", "\xc7\xd1", false},
      {"windows-1252", "\xe4", false},         {"UTF-8", "\xe4\xb8", true},
      {"UTF-8", "\xe4\xb8\x80", false},        {"", "\xc3", true},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      const std::string columns = std::string(before, 'a') + c.columns;
      EXPECT_EQ(halvok::notes::ends_inside_character(columns, halvok::notes::bytes_of(c.charset)), c.cut)
          << c.charset << " " << testing::PrintToString(columns);
    }
  }
  for (std::size_t before = 0; before <= 17; ++before) {
    const std::string ascii(before, 'a');
    EXPECT_TRUE(halvok::notes::valid_utf8(ascii + "\xe4\xb8\x80")) << before;
    EXPECT_FALSE(halvok::notes::valid_utf8(ascii + "\xe4\xb8")) << before;
    EXPECT_TRUE(halvok::notes::ends_inside_utf8_character(ascii + "\xe4\xb8")) << before;
    EXPECT_FALSE(halvok::notes::ends_inside_utf8_character(ascii + "\xe4\xb8" "a")) << before;
  }
}

}  // namespace

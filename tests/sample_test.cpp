// Tests of the sample dictionaries: their line layout, header columns, key order, line
// lengths, UTF-8 or EUC-JP texts and the fixed first entries of well-known characters;
// and of the sample site's read-me page.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample.hpp"

namespace {

// The header repeats this number in its first five columns, so the constant and both header tests
// change together. The header is not counted: a whole file has 1 + 26404 lines.
constexpr std::size_t kEntryLines = 26404;  // entry lines after the header
// Also used as an index counted from 0, where 199 is column 200, the first byte beyond the text
// read.
constexpr std::size_t kTextEnd = 199;       // last column the program reads

// Built at the first call and alive until the program ends; the views in lines() point into this
// string, so it must never be changed or replaced.
const std::string& text() {
  static const std::string whole = sample::dictionary_text();
  return whole;
}

// The lines of `whole` without their line feeds; the header is element 0.
std::vector<std::string_view> lines_of(std::string_view whole) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (begin < whole.size()) {
    const std::size_t end = whole.find('\n', begin);
    // A tail without a line feed is dropped, while an empty line stays as an empty view: "a\n\nb"
    // gives "a" and "". A missing last line feed therefore shows up as a line count one too low.
    if (end == std::string_view::npos) break;
    out.push_back(whole.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

// Split once and shared by the tests. Element i is line i + 1 of the text, which is why failure
// messages print i + 1.
const std::vector<std::string_view>& lines() {
  static const std::vector<std::string_view> all = lines_of(text());
  return all;
}

// Goes through unsigned char because plain char may be signed, and a byte such as 0xE4 would then
// compare as negative against 0x80. The index is not checked; callers keep it below the size.
unsigned byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The first five columns, blanks standing for what a short line lacks.
std::string key_of(std::string_view line) {
  // substr clamps to a short line, then resize pads it: "2" becomes "2    ". A blank sorts below
  // the digits, so that key falls after "19968" and before "20013".
  std::string key(line.substr(0, 5));
  key.resize(5, ' ');
  return key;
}

// Empty text counts as no number, and so does a key padded with blanks.
bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

// Neither characters nor overflow are checked, so callers test with all_digits first. The keys
// have at most five digits, which fit easily: "19968" gives 0x4E00.
std::uint32_t decimal(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// UTF-8 of a code point in U+0800..U+FFFF.
std::string three_byte_utf8(std::uint32_t code) {
  // Splits the code into 4, 6 and 6 bits. U+4E00 gives 4, 0x38 and 0, hence the bytes E4 B8 80.
  std::string out;
  out += static_cast<char>(0xE0u | (code >> 12));
  out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
  out += static_cast<char>(0x80u | (code & 0x3Fu));
  return out;
}

// True when the bytes are well-formed UTF-8: shortest forms, no surrogates, at most U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned lead = byte_at(s, i);
    std::size_t length = 1;
    std::uint32_t code = 0;
    // Smallest code that needs this many bytes. C0 80 decodes to 0, below 0x80, and is refused as
    // an overlong form.
    std::uint32_t least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0u) == 0xC0u) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    } else {
      // Reached by a continuation byte with no lead before it, 0x80 to 0xBF, and by 0xF8 and
      // above.
      return false;
    }
    // Keeps the loop below from reading past the end when a character is cut off by the end of the
    // line.
    if (s.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned next = byte_at(s, i + k);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // These codes have the right bit patterns but are still not allowed: ED A0 80 gives the
    // surrogate U+D800, and F4 90 80 80 gives U+110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The two ASSERTs come first because back() needs a text that is not empty and the later counts
// mean little with the wrong number of lines.
TEST(SampleDictionary, EveryLineIsPlainUtf8EndingInOneLineFeed) {
  const std::string& whole = text();
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.back(), '\n');
  ASSERT_EQ(lines().size(), 1 + kEntryLines);
  for (const char banned : {'\r', '\0', '\t', '<', '>', '&', '"'}) {
    EXPECT_EQ(whole.find(banned), std::string::npos) << "byte " << static_cast<int>(banned);
  }
  // Counts lines, not characters: the break leaves a line at its first byte above 127. More than
  // 23763 lines must have one.
  std::size_t with_multibyte = 0;
  for (std::size_t i = 0; i < lines().size(); ++i) {
    const std::string_view line = lines()[i];
    EXPECT_TRUE(valid_utf8(line)) << "line " << i + 1;
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (byte_at(line, k) >= 0x80) {
        ++with_multibyte;
        break;
      }
    }
  }
  EXPECT_GT(with_multibyte, kEntryLines * 9 / 10);
  EXPECT_GE(whole.size(), 4'000'000u);
  EXPECT_LE(whole.size(), 6'000'000u);
}

// Walks the table with next_column to prove that the fields leave no gap and do not overlap: 1 + 5
// = 6, 6 + 2 = 8, and so on to 82 + 41 = 123, one past the 122 columns.
TEST(SampleDictionary, HeaderHoldsEachFieldAtItsColumns) {
  const std::string_view header = lines().at(0);
  ASSERT_EQ(header.size(), 122u);
  struct Field {
    std::size_t column;     // first column, counted from 1
    std::size_t width;      // columns in the field
    std::string_view text;  // expected text before the padding blanks
  };
  const Field fields[] = {
      {1, 5, "26404"},
      {6, 2, ""},
      {8, 48, "Halvok sample dictionary of CJK characters"},
      {56, 1, ""},
      {57, 24, "UTF-8"},  // a label a page declares as its charset, nothing more
      {81, 1, ""},
      {82, 41, "generated sample, deterministic"},
  };
  std::size_t next_column = 1;
  for (const Field& field : fields) {
    EXPECT_EQ(field.column, next_column) << "fields must tile the header";
    next_column = field.column + field.width;
    const std::string_view got = header.substr(field.column - 1, field.width);
    std::string want(field.text);
    want.resize(field.width, ' ');
    EXPECT_EQ(got, want) << "field at column " << field.column;
    // The number fills its five columns completely, so only the wider texts are checked for
    // starting at the left edge and leaving at least one blank at the right.
    if (!field.text.empty() && field.width > 5) {
      EXPECT_NE(got.front(), ' ') << "field at column " << field.column;
      EXPECT_EQ(got.back(), ' ') << "field at column " << field.column;
    }
  }
  EXPECT_EQ(next_column, 123u);
}

// All keys are five bytes long, so comparing them as strings orders the digit keys by number.
// Equal neighbours are allowed, since one character may have several entries; the empty starting
// value sorts before any key.
TEST(SampleDictionary, KeysAscendAndStayInTheIdeographBlock) {
  std::map<std::string, std::size_t> per_key;
  std::string previous;
  for (std::size_t i = 1; i < lines().size(); ++i) {
    const std::string key = key_of(lines()[i]);
    EXPECT_LE(previous, key) << "line " << i + 1;
    previous = key;
    ++per_key[key];
    // Lines shorter than five columns have blanks in their key and skip the range check, though
    // they still count in per_key.
    if (all_digits(key)) {
      const std::uint32_t code = decimal(key);
      EXPECT_GE(code, 0x4E00u) << "line " << i + 1;
      EXPECT_LE(code, 0x9FFFu) << "line " << i + 1;
    }
  }
  EXPECT_GE(per_key.size(), 2000u);
  EXPECT_LE(per_key.size(), 6000u);
  std::size_t up_to_ten = 0;
  std::size_t thirty_or_more = 0;
  for (const auto& [key, count] : per_key) {
    EXPECT_LE(count, 80u) << key;
    if (count <= 10) ++up_to_ten;
    if (count >= 30) ++thirty_or_more;
  }
  // The spread is deliberately checked at both ends: nine keys in ten have at most 10 entries, yet
  // some key has 30 or more, and none above has more than 80.
  EXPECT_GE(up_to_ten, per_key.size() * 9 / 10);
  EXPECT_GE(thirty_or_more, 1u);
}

TEST(SampleDictionary, ShortLinesSitBetweenTheRunsOfLeadingDigits) {
  struct Short {
    std::string_view line;  // the whole line
    char before;            // first digit of the key just before it
    char after;             // first digit of the key just after it
  };
  const Short wanted[] = {{"2", '1', '2'}, {"3", '2', '3'}, {"4", '3', '4'}};
  std::vector<std::size_t> found;
  for (std::size_t i = 1; i < lines().size(); ++i) {
    if (lines()[i].size() < 5) found.push_back(i);
  }
  // The loop below indexes found[0] to found[2], so a different count has to end the test here.
  ASSERT_EQ(found.size(), 3u);
  for (std::size_t n = 0; n < 3; ++n) {
    const std::size_t at = found[n];
    // Index 0 is the header, so a short line at index 1 would have no entry before it to compare
    // with.
    ASSERT_GT(at, 1u);
    ASSERT_LT(at + 1, lines().size());
    EXPECT_EQ(lines()[at], wanted[n].line);
    EXPECT_EQ(key_of(lines()[at]), std::string(wanted[n].line) + "    ");
    EXPECT_EQ(lines()[at - 1].front(), wanted[n].before) << lines()[at - 1];
    EXPECT_EQ(lines()[at + 1].front(), wanted[n].after) << lines()[at + 1];
  }
}

TEST(SampleDictionary, LineLengthsVaryAroundColumn199) {
  std::size_t key_only = 0;
  std::size_t within = 0;
  std::size_t longer = 0;
  std::size_t straddle_from_198 = 0;
  std::size_t straddle_from_199 = 0;
  for (std::size_t i = 1; i < lines().size(); ++i) {
    const std::string_view line = lines()[i];
    EXPECT_LE(line.size(), 300u) << "line " << i + 1;
    if (line.size() == 5) ++key_only;
    // Lengths from 6 to 39 fall into none of the counts, so the shares below need not add up to
    // the whole.
    if (line.size() >= 40 && line.size() <= kTextEnd) ++within;
    if (line.size() > kTextEnd) {
      ++longer;
      // Column 200 holds a continuation byte: a character began at column 198 or 199.
      if ((byte_at(line, kTextEnd) & 0xC0u) == 0x80u) {
        // This byte is column 199. If it continues a character too, a three-byte character
        // occupies columns 198 to 200; if it does not, it is the lead byte and the character
        // starts at 199. Cutting at column 199 splits the character in both cases.
        if ((byte_at(line, kTextEnd - 1) & 0xC0u) == 0x80u) {
          ++straddle_from_198;
        } else {
          ++straddle_from_199;
        }
      }
    }
  }
  EXPECT_GE(key_only, 1u);
  EXPECT_LE(key_only, kEntryLines / 100);
  // Whole-number division gives the limits: at least 21123 lines within the text columns, and
  // between 792 and 2112 longer ones.
  EXPECT_GE(within, kEntryLines * 8 / 10);
  EXPECT_GE(longer, kEntryLines * 3 / 100);
  EXPECT_LE(longer, kEntryLines * 8 / 100);
  EXPECT_GE(straddle_from_198, 1u);
  EXPECT_GE(straddle_from_199, 1u);
}

TEST(SampleDictionary, EntryTextOpensWithItsOwnCharacter) {
  std::size_t with_other_ideograph = 0;
  for (std::size_t i = 1; i < lines().size(); ++i) {
    const std::string_view line = lines()[i];
    // The short lines have no full key and no text to check.
    if (line.size() < 5) continue;
    const std::string_view key = line.substr(0, 5);
    ASSERT_TRUE(all_digits(key)) << "line " << i + 1;
    if (line.size() == 5) continue;
    // Five columns of key, a blank and three bytes of character make 9, the least that the
    // comparisons below may index.
    ASSERT_GE(line.size(), 9u) << "line " << i + 1;
    EXPECT_EQ(line[5], ' ') << "line " << i + 1;
    EXPECT_EQ(line.substr(6, 3), three_byte_utf8(decimal(key))) << "line " << i + 1;
    // Starts after the entry's own character. Lead bytes E4 to E9 cover U+4000 to U+9FFF, and
    // continuation bytes end at BF, so stepping byte by byte cannot mistake the middle of a
    // character for a lead.
    for (std::size_t k = 9; k + 2 < line.size(); ++k) {
      const unsigned lead = byte_at(line, k);
      if (lead >= 0xE4 && lead <= 0xE9) {
        ++with_other_ideograph;
        break;
      }
    }
  }
  EXPECT_GE(with_other_ideograph, kEntryLines / 10);
  // Six vowels with four tone marks each; every one must occur somewhere in the text, not in each
  // entry.
  for (const std::string_view vowel :
       {"ā", "á", "ǎ", "à", "ē", "é", "ě", "è", "ī", "í", "ǐ", "ì",
        "ō", "ó", "ǒ", "ò", "ū", "ú", "ǔ", "ù", "ǖ", "ǘ", "ǚ", "ǜ"}) {
    EXPECT_NE(text().find(vowel), std::string::npos) << vowel;
  }
}

TEST(SampleDictionary, WellKnownCharactersOpenTheirKeys) {
  const std::string_view starts[] = {
      "19968 一 yī one",      "20013 中 zhōng middle", "20154 人 rén man",
      "22823 大 dà big",      "23665 山 shān mountain", "26085 日 rì sun",
      "26376 月 yuè moon",    "27700 水 shuǐ water",    "40845 龍 lóng dragon",
  };
  EXPECT_EQ(lines().at(1).substr(0, 5), "19968");
  for (const std::string_view start : starts) {
    const std::string_view key = start.substr(0, 5);
    // Zero means not found, which works because index 0 is the header and the search starts at 1.
    // The loop stops at the first match, so it is the first entry of the key that must begin with
    // the wanted text.
    std::size_t first = 0;
    for (std::size_t i = 1; i < lines().size() && first == 0; ++i) {
      if (lines()[i].substr(0, 5) == key) first = i;
    }
    ASSERT_NE(first, 0u) << key;
    EXPECT_EQ(lines()[first].substr(0, start.size()), start);
  }
}

TEST(SampleDictionary, EveryCallGivesTheSameBytes) {
  // text() keeps the result of one earlier or simultaneous build, so the direct call here makes a
  // second one to compare with it.
  EXPECT_EQ(sample::dictionary_text(), text());
}

// ---- the Japanese sample, in EUC-JP ----

const std::string& euc_text() {
  static const std::string whole = sample::euc_jp_dictionary_text();
  return whole;
}

// Splitting at line feeds is sound for EUC-JP, as both bytes of a pair lie above 127 and can't
// equal a line feed.
const std::vector<std::string_view>& euc_lines() {
  static const std::vector<std::string_view> all = lines_of(euc_text());
  return all;
}

// The code point a key stands for: its digits, with blanks before or after them.
std::uint32_t key_code(std::string_view key) {
  // Trims both ends only: "  916" gives 916 and "1076 " gives 1076, while a blank between digits
  // stays in and fails the digit check.
  const std::size_t first = key.find_first_not_of(' ');
  const std::size_t last = key.find_last_not_of(' ');
  EXPECT_NE(first, std::string_view::npos);
  const std::string_view digits = key.substr(first, last - first + 1);
  EXPECT_TRUE(all_digits(digits)) << key;
  return decimal(digits);
}

TEST(EucJpSample, EncodesItsCharactersAsJisX0208Says) {
  struct Case {
    char32_t code;           // the character
    std::string_view bytes;  // its EUC-JP bytes
  };
  // The cases sit where the two codes stop running in step. Σ is 0x12 after Α in Unicode but 0x11
  // in EUC-JP, as U+03A2 is empty; Ё stands between Е and Ж, pushing Ж from A7 to A8. Empty bytes
  // mean that the character has no encoding here.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u3042', "\xa4\xa2"},  // あ
      {U'\u3093', "\xa4\xf3"},  // ん
      {U'\u30a2', "\xa5\xa2"},  // ア
      {U'\u30f6', "\xa5\xf6"},  // ヶ
      {U'\u30fc', "\xa1\xbc"},  // ー
      {U'\u0391', "\xa6\xa1"},  // Α
      {U'\u0394', "\xa6\xa4"},  // Δ
      {U'\u03a3', "\xa6\xb2"},  // Σ, after the gap of U+03A2
      {U'\u03c9', "\xa6\xd8"},  // ω
      {U'\u0410', "\xa7\xa1"},  // А
      {U'\u0401', "\xa7\xa7"},  // Ё
      {U'\u0416', "\xa7\xa8"},  // Ж
      {U'\u042f', "\xa7\xc1"},  // Я
      {U'\u0451', "\xa7\xd7"},  // ё
      {U'\u044f', "\xa7\xf1"},  // я
      {U'\u4e00', "\xb0\xec"},  // 一
      {U'\u5c71', "\xbb\xb3"},  // 山
      {U'\u53f3', "\xb1\xa6"},  // 右
      {U'\u5929', "\xc5\xb7"},  // 天
      {U'\u9752', "\xc0\xc4"},  // 青
      {U'\u00e9', ""},          // é: not in the sample
      {U'\u03a2', ""},          // no character
  };
  for (const Case& c : cases) EXPECT_EQ(sample::euc_jp(c.code), c.bytes) << static_cast<std::uint32_t>(c.code);
}

TEST(EucJpSample, HasTheLayoutOfADictionaryAndNamesItsCode) {
  ASSERT_EQ(euc_lines().size(), 1 + kEntryLines);
  EXPECT_EQ(euc_text().back(), '\n');
  const std::string_view header = euc_lines()[0];
  ASSERT_EQ(header.size(), 122u);
  // Offsets count from 0 here: 7, 56 and 81 are columns 8, 57 and 82, the same layout as in the
  // UTF-8 header. The padding is spelled out, so each literal must have the full width of its
  // field.
  EXPECT_EQ(header.substr(0, 7), "26404  ");
  EXPECT_EQ(header.substr(7, 48), "Halvok sample dictionary, Japanese              ");
  EXPECT_EQ(header.substr(56, 24), "EUC-JP                  ");
  EXPECT_EQ(header.substr(81, 41), "generated sample, deterministic          ");
  for (const char banned : {'\r', '\0', '\t', '<', '>', '&', '"'}) {
    EXPECT_EQ(euc_text().find(banned), std::string::npos) << "byte " << static_cast<int>(banned);
  }
}

// Every entry line: its key, then a blank and the key's own character in EUC-JP, or the key alone;
// every byte above 127 in a pair of two from A1 to FE.
TEST(EucJpSample, EntriesOpenWithTheirKeysCharacterInEucJp) {
  std::map<std::string, std::size_t> per_key;
  std::size_t right_aligned = 0;
  std::size_t left_aligned = 0;
  std::size_t across_column_199 = 0;
  std::size_t key_only = 0;
  for (std::size_t i = 1; i < euc_lines().size(); ++i) {
    const std::string_view line = euc_lines()[i];
    ASSERT_GE(line.size(), 5u) << "line " << i + 1;
    const std::string key(line.substr(0, 5));
    // The count is zero only at a key's first line, so the two alignment counters count distinct
    // keys, not entries.
    if (per_key[key]++ == 0) {
      if (key[0] == ' ') ++right_aligned;
      if (key[4] == ' ') ++left_aligned;
    }
    const std::string own = sample::euc_jp(key_code(key));
    // A key whose character has no two-byte form would give an empty string or a single byte, and
    // the comparison of three columns below would no longer fit.
    ASSERT_EQ(own.size(), 2u) << "line " << i + 1;
    if (line.size() == 5) {
      ++key_only;
    } else {
      EXPECT_EQ(line.substr(5, 3), " " + own) << "line " << i + 1;
    }
    for (std::size_t k = 5; k < line.size(); ++k) {
      if (byte_at(line, k) < 0x80) continue;
      // Guards the reads of the second byte: a pair cut off by the end of the line ends the test
      // here.
      ASSERT_LT(k + 1, line.size()) << "line " << i + 1;
      EXPECT_TRUE(byte_at(line, k) >= 0xA1 && byte_at(line, k) <= 0xFE) << "line " << i + 1;
      EXPECT_TRUE(byte_at(line, k + 1) >= 0xA1 && byte_at(line, k + 1) <= 0xFE) << "line " << i + 1;
      if (k + 1 == kTextEnd) ++across_column_199;  // columns 199 and 200
      // Together with the step of the loop this skips the whole pair; otherwise the second byte
      // would be taken for the first of a new pair.
      ++k;
    }
  }
  EXPECT_EQ(per_key.size(), 351u);
  EXPECT_EQ(right_aligned, 48u + 33u);  // Greek letters, Cyrillic capitals
  EXPECT_EQ(left_aligned, 33u);         // Cyrillic small letters
  EXPECT_GE(per_key.count("  916"), 1u);
  EXPECT_GE(per_key.count(" 1044"), 1u);
  EXPECT_GE(per_key.count("1076 "), 1u);
  EXPECT_GE(per_key.count("23665"), 1u);
  EXPECT_GE(across_column_199, 1u);
  EXPECT_GE(key_only, 1u);
}

TEST(EucJpSample, FirstEntriesGiveReadingAndGloss) {
  // The first five columns serve as the search key, so "1076  " holds one blank of the key and one
  // separator. A hex escape takes in all hex digits after it, so a letter from a to f must not
  // directly follow one in these literals.
  const std::string_view starts[] = {
      "  916 \xa6\xa4 [\xa5\xc7\xa5\xeb\xa5\xbf] Greek capital letter delta",  // Δ [デルタ]
      " 1044 \xa7\xa5 [\xa5\xad\xa5\xea\xa5\xeb\xca\xb8\xbb\xfa] Cyrillic capital letter de",  // Д [キリル文字]
      "1076  \xa7\xd5 [\xa5\xad\xa5\xea\xa5\xeb\xca\xb8\xbb\xfa] Cyrillic small letter de",
      "12354 \xa4\xa2 [a] hiragana letter a",                                      // あ
      "12449 \xa5\xa1 [a] small katakana letter a",                                // ァ
      "23665 \xbb\xb3 [\xa4\xe4\xa4\xde] mountain",                                 // 山 [やま]
  };
  for (const std::string_view start : starts) {
    const std::string_view key = start.substr(0, 5);
    std::size_t first = 0;
    for (std::size_t i = 1; i < euc_lines().size() && first == 0; ++i) {
      if (euc_lines()[i].substr(0, 5) == key) first = i;
    }
    ASSERT_NE(first, 0u) << key;
    EXPECT_EQ(euc_lines()[first].substr(0, start.size()), start);
  }
  EXPECT_EQ(sample::euc_jp_dictionary_text(), euc_text());
}

TEST(SampleReadMe, IsAsciiAndLeadsBackToTheIndex) {
  const std::string page = sample::readme_text();
  for (const char c : page) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  EXPECT_NE(page.find("<a href=\"cindex.html\">"), std::string::npos);
  // The closing tags and line feed are exactly 15 bytes. On a shorter page the subtraction would
  // wrap round and substr would throw.
  EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n");
}

}  // namespace

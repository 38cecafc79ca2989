// The case fold of the dictionary's keys: Unicode simple case folding of a UTF-8 key, the
// ASCII letters alone of any other.
#include "conversion/case_fold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The key of the five bytes `text`.
records::Field<5> key(const std::string& text) {
  records::Field<5> field{};
  // EXPECT and not ASSERT, because a fatal assertion returns without a value, which a function
  // that returns a field cannot do. A text of the wrong length is thus reported with its bytes and
  // the test goes on.
  EXPECT_EQ(text.size(), field.size()) << "'" << text << "'";
  // std::string::copy writes at most field.size() bytes and adds no NUL, so a text that is too
  // long is cut and cannot run past the field.
  text.copy(field.data(), field.size());
  return field;
}

// The rows pin the edges as well as the letters: 0x0040 and 0x005B must stay while their
// neighbours 0x0041 and 0x005A move. Since one code point goes in and one comes out, a letter
// whose only fold is a longer sequence, such as 0x0149, must come back as it was.
TEST(CaseFold, EachCodePointFoldsAsUnicodeSimpleCaseFoldingHasIt) {
  struct Case {
    const char* what;   // the letter
    char32_t cp;        // the code point
    // Equal to cp where the code point has no simple fold.
    char32_t folded;    // its simple case fold
  };
  const std::vector<Case> cases = {
      {"NUL", 0x0000, 0x0000},
      {"A, first of its range", 0x0041, 0x0061},
      {"Z, last of its range", 0x005A, 0x007A},
      {"@ before A", 0x0040, 0x0040},
      {"[ after Z", 0x005B, 0x005B},
      {"a", 0x0061, 0x0061},
      {"micro sign", 0x00B5, 0x03BC},
      {"E with acute", 0x00C9, 0x00E9},
      {"multiplication sign among the Latin-1 capitals", 0x00D7, 0x00D7},
      {"sharp s", 0x00DF, 0x00DF},
      {"A with macron, every other code point of its range", 0x0100, 0x0101},
      {"a with macron, between two that fold", 0x0101, 0x0101},
      {"I with dot above: no simple fold", 0x0130, 0x0130},
      {"dotless i", 0x0131, 0x0131},
      {"n preceded by apostrophe: a full fold alone", 0x0149, 0x0149},
      {"Y with diaeresis", 0x0178, 0x00FF},
      {"long s", 0x017F, 0x0073},
      {"A with stroke, to a 3-byte letter", 0x023A, 0x2C65},
      {"capital sigma", 0x03A3, 0x03C3},
      {"final sigma", 0x03C2, 0x03C3},
      {"small sigma", 0x03C3, 0x03C3},
      {"Cyrillic A", 0x0410, 0x0430},
      {"Cyrillic YA", 0x042F, 0x044F},
      {"Cyrillic IO", 0x0401, 0x0451},
      {"Armenian AYB", 0x0531, 0x0561},
      {"Cherokee A: upper case is the fold", 0x13A0, 0x13A0},
      {"Cherokee small YE folds to upper case", 0x13F8, 0x13F0},
      {"Cherokee small A folds to upper case", 0xAB70, 0x13A0},
      {"capital sharp s", 0x1E9E, 0x00DF},
      {"Greek alpha with psili and prosgegrammeni", 0x1F88, 0x1F80},
      {"ohm sign", 0x2126, 0x03C9},
      {"Kelvin sign", 0x212A, 0x006B},
      {"angstrom sign", 0x212B, 0x00E5},
      {"Deseret long I", 0x10400, 0x10428},
      {"Deseret EW, last of its range", 0x10427, 0x1044F},
      {"Deseret small long i", 0x10428, 0x10428},
      {"Adlam alif", 0x1E900, 0x1E922},
      {"the last code point", 0x10FFFF, 0x10FFFF},
  };
  for (const Case& c : cases) {
    // The casts make a failure print both code points as plain numbers.
    EXPECT_EQ(static_cast<std::uint32_t>(case_fold::fold_code_point(c.cp)), static_cast<std::uint32_t>(c.folded))
        << c.what;
  }
}

// Checks the shape of every range first, then folds each code point that the range stands for:
// first, first + stride and so on up to last. The shape checks come first because the inner loop
// relies on them to end.
TEST(CaseFold, TheTableHoldsSortedRangesThatFoldIntoLettersThatFoldNoFurther) {
  // With an empty table the loop below would pass without having checked anything.
  ASSERT_GT(case_fold::kFoldRangeCount, 0u);
  for (std::size_t k = 0; k < case_fold::kFoldRangeCount; ++k) {
    const case_fold::FoldRange& range = case_fold::kFoldRanges[k];
    const std::string where = "range " + std::to_string(k);
    // Fatal, since the stride is the divisor and the loop step below: a stride of 0 would divide
    // by zero and then never move on.
    ASSERT_TRUE(range.stride == 1 || range.stride == 2) << where;
    // Fatal too: the subtraction below is unsigned and would wrap if first were above last.
    ASSERT_LE(range.first, range.last) << where;
    // The steps must land exactly on last. A range from 0x0100 to 0x0103 with stride 2 would leave
    // 3 % 2 = 1 and fail, as its last code point would never be reached.
    EXPECT_EQ((range.last - range.first) % static_cast<char32_t>(range.stride), 0u) << where;
    EXPECT_NE(range.delta, 0) << where;
    // Strictly less, so no code point lies in two ranges. This also rules out two ranges of stride
    // 2 that interleave.
    if (k > 0) {
      EXPECT_LT(case_fold::kFoldRanges[k - 1].last, range.first) << where;
    }
    for (char32_t cp = range.first; cp <= range.last; cp += static_cast<char32_t>(range.stride)) {
      const char32_t folded = case_fold::fold_code_point(cp);
      // Ties the table to the lookup: a listed code point that fold_code_point missed would come
      // back unchanged and fail here.
      EXPECT_NE(folded, cp) << where;
      // One pass must be enough. If a fold could itself fold further, two spellings of a letter
      // might stop at different steps and their keys would not match.
      EXPECT_EQ(case_fold::fold_code_point(folded), folded) << where << ", code point " << static_cast<std::uint32_t>(cp);
    }
  }
}

// The choice between the two rules is made for the whole key: one stray 0xFF after a well-formed
// capital E with acute leaves that letter unfolded, though it would fold in a key that is UTF-8
// throughout.
TEST(CaseFold, AKeyFoldsItsLettersWhenUtf8AndItsAsciiLettersAloneOtherwise) {
  struct Case {
    const char* what;     // the key
    std::string key;      // its five bytes
    std::string folded;   // its folded bytes
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it:
  // unsplit, the C of "CD" would join \xe9.
  const std::vector<Case> cases = {
      // ASCII.
      {"upper-case letters", "ABCDE", "abcde"},
      {"lower-case letters", "abcde", "abcde"},
      {"digits and letters", "12a3Z", "12a3z"},
      {"bytes 0x20 apart that are no letters", "@[^`{", "@[^`{"},
      {"blanks", "     ", "     "},
      // Latin-1 letters in UTF-8.
      {"E with acute", "\xc3\x89   ", "\xc3\xa9   "},
      {"e with acute", "\xc3\xa9   ", "\xc3\xa9   "},
      {"e and E with acute", "\xc3\xa9\xc3\x89 ", "\xc3\xa9\xc3\xa9 "},
      {"sharp s stays, no s s", "\xc3\x9f   ", "\xc3\x9f   "},
      {"micro sign to mu", "\xc2\xb5   ", "\xce\xbc   "},
      {"I with dot above stays", "\xc4\xb0   ", "\xc4\xb0   "},
      // Greek sigma.
      {"capital sigma", "\xce\xa3   ", "\xcf\x83   "},
      {"final sigma", "\xcf\x82   ", "\xcf\x83   "},
      {"small sigma", "\xcf\x83   ", "\xcf\x83   "},
      // Letters whose fold takes fewer bytes or more.
      {"Kelvin sign to k", "\xe2\x84\xaa  ", "k  "},
      {"capital sharp s to sharp s", "\xe1\xba\x9e  ", "\xc3\x9f  "},
      {"A and E with stroke, to 3 bytes each", "\xc8\xba\xc8\xbe ", "\xe2\xb1\xa5\xe2\xb1\xa6 "},
      {"Cherokee small YE to capital", "\xe1\x8f\xb8  ", "\xe1\x8f\xb0  "},
      // A 4-byte letter.
      {"Deseret long I", "\xf0\x90\x90\x80 ", "\xf0\x90\x90\xa8 "},
      {"Deseret small long i", "\xf0\x90\x90\xa8 ", "\xf0\x90\x90\xa8 "},
      // Not UTF-8: the bytes above 0x7F stay, the ASCII letters fold.
      {"Latin-1 E with acute", "\xc9    ", "\xc9    "},
      {"Latin-1 e with acute", "\xe9    ", "\xe9    "},
      {"ASCII letters around a Latin-1 byte", "AB\xe9" "CD", "ab\xe9" "cd"},
      {"a UTF-8 letter beside a stray byte", "\xc3\x89\xff  ", "\xc3\x89\xff  "},
      {"a stray continuation byte", "\x89" "ABCD", "\x89" "abcd"},
      {"a lead byte at the end", "ABCD\xc3", "abcd\xc3"},
      {"an overlong A", "\xc1\x81   ", "\xc1\x81   "},
      {"a surrogate", "\xed\xa0\x80  ", "\xed\xa0\x80  "},
      {"above U+10FFFF", "K\xf4\x90\x80\x80", "k\xf4\x90\x80\x80"},
      {"a 3-byte lead before an ASCII letter", "\xe2\x84" "K  ", "\xe2\x84" "k  "},
  };
  // The length is compared along with the bytes, and it need not stay five: the Kelvin sign and
  // two blanks shrink from 5 bytes to 3, while the two letters with stroke and a blank grow from 2
  // + 2 + 1 to 3 + 3 + 1 = 7.
  for (const Case& c : cases) EXPECT_EQ(case_fold::fold_key(key(c.key)).view(), c.folded) << c.what;
}

// Two keys count as the same name when their folded bytes are equal, so the pairs that must stay
// apart matter as much as those that must meet. Latin-1 0xE9 and 0xC9 stay apart because neither
// key is UTF-8 and only ASCII letters fold there.
TEST(CaseFold, KeysFoldAlikeExactlyWhenTheyDifferOnlyInLetterCase) {
  struct Case {
    std::string a;  // one key
    std::string b;  // the other
    bool alike;     // whether they fold to the same bytes
  };
  const std::vector<Case> cases = {
      {"abcde", "ABCDE", true},
      {"\xc3\xa9   ", "\xc3\x89   ", true},
      {"\xce\xa3   ", "\xcf\x82   ", true},
      {"\xe2\x84\xaa\xc3\xa9", "\xe2\x84\xaa\xc3\x89", true},
      {"\xf0\x90\x90\x80 ", "\xf0\x90\x90\xa8 ", true},
      {"\xe1\x8f\xb8  ", "\xe1\x8f\xb0  ", true},
      // No pairs: Latin-1 letters, full folding's only pairs, letters of other case rules.
      {"\xe9    ", "\xc9    ", false},
      {"\xc3\x9f   ", "ss   ", false},
      {"\xc4\xb0   ", "i    ", false},
      {"\xc4\xb1   ", "I    ", false},
      {"\xc3\xa9   ", "\xc3\xa8   ", false},
      {"\xe9    ", "\xc3\xa9   ", false},
      // The Kelvin sign folds to k in one byte where it takes three: the blanks after it make
      // another name than those after k.
      {"k    ", "\xe2\x84\xaa  ", false},
  };
  for (const Case& c : cases) {
    // Both sides are folded, so either key may hold the capital. The equality has to take length
    // into account: "k    " stays 5 bytes and the Kelvin key becomes 3, and the shorter is a
    // prefix of the longer.
    EXPECT_EQ(case_fold::fold_key(key(c.a)) == case_fold::fold_key(key(c.b)), c.alike)
        << "'" << c.a << "' and '" << c.b << "'";
  }
}

}  // namespace

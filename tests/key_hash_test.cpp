// The hash of a key's case fold: the hash of fold_key()'s bytes for every key, an ASCII key's had
// without folding it; keys that fold alike hash alike.
#include "conversion/key_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/case_fold.hpp"

namespace {

using halvok::key_hash::folded_bytes_hash;
using halvok::key_hash::key_hash;

records::Field<5> key(const std::string& text) {
  records::Field<5> field{};
  EXPECT_EQ(text.size(), field.size()) << "'" << text << "'";
  text.copy(field.data(), field.size());
  return field;
}

std::uint32_t hash_of_fold(const records::Field<5>& field) {
  return folded_bytes_hash(case_fold::fold_key(field).view());
}

// Every ASCII byte at every place of a key, the others each of the bytes where the lowering of
// letters begins and ends: the fast path agrees with the fold wherever the letters are.
TEST(KeyHash, OfAnAsciiKeyIsTheHashOfItsFold) {
  const char kEdges[] = {'\0', ' ', '0', '@', 'A', 'Z', '[', '`', 'a', 'z', '{', '\x7f'};
  for (int byte = 0; byte < 0x80; ++byte) {
    for (std::size_t place = 0; place < 5; ++place) {
      for (const char other : kEdges) {
        std::string text(5, other);
        text[place] = static_cast<char>(byte);
        EXPECT_EQ(key_hash(key(text)), hash_of_fold(key(text))) << byte << " at " << place;
      }
    }
  }
  // Every key of the edge bytes alone.
  std::string text(5, ' ');
  for (std::size_t number = 0; number < 12 * 12 * 12 * 12 * 12; ++number) {
    for (std::size_t k = 0, rest = number; k < 5; ++k, rest /= 12) text[k] = kEdges[rest % 12];
    ASSERT_EQ(key_hash(key(text)), hash_of_fold(key(text))) << testing::PrintToString(text);
  }
}

TEST(KeyHash, OfAnyOtherKeyIsTheHashOfItsFold) {
  const std::vector<std::string> keys = {
      "\xc3\x89" "ab ",       // E with acute, then ASCII
      "\xc3\xa9" "AB ",       // e with acute
      "\xe2\x84\xaa" "ab",    // Kelvin sign
      "\xe4\xb8\x80  ",       // a CJK character
      "\xf0\x90\x90\x80" "A",  // Deseret long I
      "\xc8\xba   ",          // A with stroke, which folds to three bytes
      "\xc9" "cole",          // Latin-1: not UTF-8, its ASCII letters alone fold
      "ab\xff" "CD",
      "\x80\x80\x80\x80\x80",
  };
  for (const std::string& text : keys) {
    EXPECT_EQ(key_hash(key(text)), hash_of_fold(key(text))) << testing::PrintToString(text);
  }
}

TEST(KeyHash, KeysThatFoldAlikeHashAlike) {
  struct Case {
    std::string a;  // a key
    std::string b;  // one that folds as it does
  };
  const std::vector<Case> cases = {
      {"abcde", "ABCDE"},
      {"x41  ", "X41  "},
      {"\xc3\x89" "ab ", "\xc3\xa9" "AB "},
      {"\xe2\x84\xaa" "AB", "\xe2\x84\xaa" "ab"},
      {"\xe2\x84\xaa" "ab", "\xe2\x84\xaa" "aB"},
      {"\xc9" "COLE", "\xc9" "cole"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(case_fold::fold_key(key(c.a)), case_fold::fold_key(key(c.b))) << c.a;
    EXPECT_EQ(key_hash(key(c.a)), key_hash(key(c.b))) << c.a;
  }
}

// The hash takes every folded byte and the count: texts that differ in one byte or only in length differ in hash.
TEST(KeyHash, TakesEveryByteAndTheCount) {
  const std::vector<std::string> texts = {"",      "a",       "b",       "ab",
                                          "ba",    "abcde",   "abcdf",   "bbcde",
                                          "abcdefg", "abcdefh", std::string("a\0", 2), std::string("a\0\0", 3),
                                          std::string("abcde\0", 6)};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_NE(folded_bytes_hash(texts[i]), folded_bytes_hash(texts[j])) << i << " " << j;
    }
  }
}

}  // namespace

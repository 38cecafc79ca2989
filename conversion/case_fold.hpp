// Keys equal under Unicode simple case folding fold to the same bytes, and keys that are not
// equal under it to different ones: a key that is UTF-8 folds letter by letter (each code point
// through the C and S mappings of the simple case folding of Unicode 14.0.0, the character
// database the table in case_fold_table.cpp was made from by tools/make-case-fold.py), and
// a key that is not UTF-8 folds its ASCII letters alone, every byte above 0x7F staying as it is.
// The folded bytes of a UTF-8 key are UTF-8 again, those of any other key are not, so the two
// kinds never meet. An ASCII key takes no look at the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/bytes/layout.hpp"

namespace case_fold {

/// Code points from `first` to `last`, `stride` apart, that fold to themselves plus `delta`.
struct FoldRange {
  char32_t first;       // the first code point that folds
  char32_t last;        // the last, a whole number of strides after `first`
  std::int32_t delta;   // what folding adds to each
  std::int32_t stride;  // 1 for every code point, 2 for every other one
};

/// The simple case folding, sorted by first code point, no two ranges overlapping.
extern const FoldRange kFoldRanges[];
/// How many ranges kFoldRanges holds.
extern const std::size_t kFoldRangeCount;

/// The simple case fold of `cp`: itself when it has none.
char32_t fold_code_point(char32_t cp);

/// A key's folded bytes, 7 at most: a 2-byte letter may fold to 3 bytes (U+023A to U+2C65).
struct FoldedKey {
  char bytes[7];      // the folded bytes, `size` of them
  std::size_t size;   // how many there are

  /// The folded bytes as text.
  std::string_view view() const { return {bytes, size}; }
};

/// Whether two folded keys are the same bytes.
inline bool operator==(const FoldedKey& a, const FoldedKey& b) { return a.view() == b.view(); }

/// The folded bytes of `key`: each letter folded when it is UTF-8, else its ASCII letters alone.
FoldedKey fold_key(const records::Field<5>& key);

}  // namespace case_fold

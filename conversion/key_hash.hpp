// The hash of a key's case fold. Invariant: key_hash(key) is folded_bytes_hash() of
// case_fold::fold_key(key)'s bytes, for every key, so keys that fold alike hash alike; a key of
// ASCII bytes alone, whose fold is its letters in lower case, is hashed with no call of the fold,
// its five bytes lowered at once in one word.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/bytes/layout.hpp"

namespace halvok::key_hash {

/// The hash of a key's folded bytes (7 at most): their bytes and count in one word, multiplied by an odd constant,
/// the high half taken.
std::uint32_t folded_bytes_hash(std::string_view folded);

/// The hash of the bytes case_fold::fold_key(key) gives.
std::uint32_t key_hash(const records::Field<5>& key);

}  // namespace halvok::key_hash

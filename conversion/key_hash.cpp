#include "conversion/key_hash.hpp"

#include <cstddef>

#include "conversion/case_fold.hpp"

namespace halvok::key_hash {

namespace {

constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15u;  // odd, its bits spread
constexpr std::uint64_t kOnes = 0x0101010101u;             // 1 in each of a key's five bytes

// Folded bytes and their count as one word: byte k of the text in bits 8k to 8k+7, the count in the top byte.
std::uint32_t hash_word(std::uint64_t bytes, std::size_t count) {
  const std::uint64_t word = bytes | static_cast<std::uint64_t>(count) << 56;
  return static_cast<std::uint32_t>((word * kMultiplier) >> 32);
}

}  // namespace

std::uint32_t folded_bytes_hash(std::string_view folded) {
  std::uint64_t bytes = 0;
  for (std::size_t k = 0; k < folded.size(); ++k) {
    bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(folded[k])) << (8 * k);
  }
  return hash_word(bytes, folded.size());
}

std::uint32_t key_hash(const records::Field<5>& key) {
  std::uint64_t bytes = 0;
  for (std::size_t k = 0; k < key.size(); ++k) {
    bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[k])) << (8 * k);
  }
  if ((bytes & 0x80 * kOnes) != 0) return folded_bytes_hash(case_fold::fold_key(key).view());
  // Each byte is below 0x80, so adding to it never carries into the next: 0x3F brings the high bit to those from
  // 'A' on, 0x25 to those from '[' on; a byte with the first and not the second is a capital, which 0x20 lowers.
  const std::uint64_t from_a = bytes + 0x3f * kOnes;
  const std::uint64_t past_z = bytes + 0x25 * kOnes;
  const std::uint64_t capitals = from_a & ~past_z & 0x80 * kOnes;
  return hash_word(bytes | capitals >> 2, key.size());
}

}  // namespace halvok::key_hash

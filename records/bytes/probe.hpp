// Hashing and open addressing for the program's two tables: the keys of the dictionary
// (halvok-kx.cpp) and the files a run wrote (records/written.cpp).
#pragma once

#include <cstdint>
#include <string_view>

namespace records {

/// The 32- or 64-bit FNV-1a hash of `bytes`, each byte put through `transform` first when there is one.
template <typename Hash>
constexpr Hash fnv1a(std::string_view bytes, char (*transform)(char) = nullptr) {
  static_assert(sizeof(Hash) == 4 || sizeof(Hash) == 8);
  constexpr bool wide = sizeof(Hash) == 8;
  constexpr Hash prime = wide ? static_cast<Hash>(1099511628211ull) : static_cast<Hash>(16777619u);
  Hash h = wide ? static_cast<Hash>(14695981039346656037ull) : static_cast<Hash>(2166136261u);
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(transform != nullptr ? transform(c) : c)) * prime;
  return h;
}

/// The first slot from `start` on, around a table of `slots` (a power of two), for which `stop` holds.
template <typename Stop>
std::uint32_t probe(std::uint32_t start, std::uint32_t slots, Stop stop) {
  std::uint32_t slot = start & (slots - 1);
  while (!stop(slot)) slot = (slot + 1) & (slots - 1);
  return slot;
}

}  // namespace records

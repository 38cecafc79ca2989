// The deterministic sample dictionaries for halvok-kx, and the read-me page of the sample site.
#pragma once

#include <string>

namespace sample {

/// The whole sample dictionary file in UTF-8 (its code field says "UTF-8"), header line and 26404 entry lines,
/// each ending in a line feed.
std::string dictionary_text();

/// The Japanese sample dictionary in EUC-JP bytes (its code field says "EUC-JP"), laid out the same way.
std::string euc_jp_dictionary_text();

/// The EUC-JP bytes of a character the Japanese sample uses (ASCII, kana, ー, Greek, Cyrillic, its kanji); empty for any other.
std::string euc_jp(char32_t code);

/// The page halvok_readme.htm that every page of the site links to, in ASCII; halvok-kx does not write it.
std::string readme_text();

}  // namespace sample

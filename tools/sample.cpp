// The deterministic sample dictionary: a header line whose code field is "UTF-8", the label
// the pages then declare in <meta charset>, then entry lines keyed by the decimal code of a
// CJK Unified Ideograph, their texts made of the character itself, pinyin-like syllables
// with tone marks, English words and other CJK characters.
// Every choice comes from a fixed-seed splitmix64 and plain integer arithmetic, so the
// bytes are the same on every machine and every call.
#include "tools/sample.hpp"
#include "tools/sample_parts.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sample {
namespace {

constexpr std::uint32_t kEntries = 26404;             // entry lines in the file
constexpr std::uint32_t kShortLines = 3;              // the lines "2", "3" and "4"
constexpr std::uint32_t kKeys = 3800;                 // distinct character keys
constexpr std::uint32_t kFirstCode = 0x4E00;          // first CJK Unified Ideograph, 19968
constexpr std::uint32_t kLastCode = 0x9FFF;           // last CJK Unified Ideograph, 40959
constexpr std::uint32_t kCodeCount = kLastCode - kFirstCode + 1;  // 20992 code points
constexpr std::uint64_t kSeed = 0x68616C766F6B6B78;  // "halvokkx"
constexpr std::size_t kStraddleFill = 186;            // text length before padding a straddle line

constexpr std::string_view kName = "Halvok sample dictionary of CJK characters";
constexpr std::string_view kCode = "UTF-8";  // a label a page declares, so no browser guesses
constexpr std::string_view kConv = "generated sample, deterministic";
static_assert(kName.size() < 48 && kCode.size() < 24 && kConv.size() < 41);

struct Group {
  std::uint32_t code;   // code point of the key's character
  std::uint32_t count;  // entry lines with this key
};

struct HandEntry {
  std::uint32_t code;        // code point of the character
  std::string_view reading;  // its syllable
  std::string_view gloss;    // the start of its first entry's gloss
};

// Well-known characters that are always keys, their first entries written by hand.
constexpr auto kHand = std::to_array<HandEntry>({
    {0x4E00, "yī", "one; a, an; alone"},
    {0x4E2D, "zhōng", "middle; center; China"},
    {0x4EBA, "rén", "man; person; people"},
    {0x5927, "dà", "big; great; large"},
    {0x5C71, "shān", "mountain; hill"},
    {0x65E5, "rì", "sun; day"},
    {0x6708, "yuè", "moon; month"},
    {0x6C34, "shuǐ", "water; river"},
    {0x9F8D, "lóng", "dragon"},
});

constexpr auto kInitials = std::to_array<std::string_view>({
    "",  "b", "p",  "m",  "f",  "d",  "t", "n", "l", "g", "k", "h",
    "j", "q", "x", "zh", "ch", "sh", "r", "z", "c", "s", "y", "w",
});

// Finals in ASCII, 'v' standing for ü.
constexpr auto kFinals = std::to_array<std::string_view>({
    "a",  "o",   "e",   "i",   "u",    "v",  "ai",  "ei",  "ao", "ou", "an",
    "en", "ang", "eng", "ong", "ia",   "ie", "iao", "iu",  "ian", "in", "iang",
    "ing", "ua", "uo",  "uai", "ui",   "uan", "un", "uang", "ve", "er",
});

// The vowels a e i o u ü with tones 1 to 4.
constexpr std::array<std::array<std::string_view, 4>, 6> kToned{{
    {"ā", "á", "ǎ", "à"},
    {"ē", "é", "ě", "è"},
    {"ī", "í", "ǐ", "ì"},
    {"ō", "ó", "ǒ", "ò"},
    {"ū", "ú", "ǔ", "ù"},
    {"ǖ", "ǘ", "ǚ", "ǜ"},
}};

constexpr auto kWords = std::to_array<std::string_view>({
    "one",      "two",      "three",     "alone",    "water",     "fire",     "wood",
    "metal",    "earth",    "sky",       "heaven",   "mountain",  "river",    "stream",
    "field",    "stone",    "jade",      "gold",     "silver",    "iron",     "rain",
    "snow",     "wind",     "cloud",     "thunder",  "light",     "dark",     "bright",
    "clear",    "pure",     "great",     "small",    "long",      "short",    "high",
    "low",      "deep",     "shallow",   "wide",     "narrow",    "old",      "new",
    "young",    "early",    "late",      "fast",     "slow",      "strong",   "weak",
    "soft",     "hard",     "warm",      "cold",     "sweet",     "bitter",   "red",
    "green",    "blue",     "white",     "black",    "yellow",    "person",   "people",
    "child",    "mother",   "father",    "friend",   "teacher",   "king",     "official",
    "soldier",  "merchant", "farmer",    "house",    "gate",      "door",     "road",
    "city",     "village",  "country",   "boat",     "cart",      "horse",    "ox",
    "sheep",    "dog",      "bird",      "fish",     "insect",    "tree",     "flower",
    "grass",    "rice",     "wheat",     "tea",      "wine",      "salt",     "silk",
    "cloth",    "paper",    "brush",     "ink",      "book",      "word",     "song",
    "to walk",  "to run",   "to see",    "to hear",  "to speak",  "to write", "to eat",
    "to drink", "to rest",  "to give",   "one's",    "well-being", "self-",   "heart",
    "mind",
});

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// Appends the UTF-8 form of a code point in U+0800..U+FFFF (three bytes).
void append_utf8(std::string& out, std::uint32_t code) {
  out += static_cast<char>(0xE0u | (code >> 12));
  out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
  out += static_cast<char>(0x80u | (code & 0x3Fu));
}

// Appends a number in decimal, without leading zeros.
std::uint32_t random_code(Random& rng) { return kFirstCode + rng.below(kCodeCount); }

std::string_view random_word(Random& rng) { return kWords[rng.below(kWords.size())]; }

// Index in a final of the vowel that carries the tone mark.
std::size_t mark_position(std::string_view final_) {
  if (std::size_t at = final_.find('a'); at != std::string_view::npos) return at;
  if (std::size_t at = final_.find('e'); at != std::string_view::npos) return at;
  if (std::size_t at = final_.find("ou"); at != std::string_view::npos) return at;
  return final_.find_last_of("iouv");
}

std::size_t vowel_index(char vowel) {
  switch (vowel) {
    case 'a': return 0;
    case 'e': return 1;
    case 'i': return 2;
    case 'o': return 3;
    case 'u': return 4;
    default: return 5;
  }
}

// Appends one pinyin-like syllable; one in nine is in the neutral tone, without a mark.
void append_syllable(std::string& out, Random& rng) {
  const std::string_view final_ = kFinals[rng.below(kFinals.size())];
  out += kInitials[rng.below(kInitials.size())];
  const std::uint32_t tone = rng.below(9);
  const std::size_t mark = mark_position(final_);
  for (std::size_t i = 0; i < final_.size(); ++i) {
    const char ch = final_[i];
    if (i == mark && tone < 8) {
      out += kToned[vowel_index(ch)][tone / 2];
    } else if (ch == 'v') {
      out += "ü";
    } else {
      out += ch;
    }
  }
}

// Appends gloss pieces until the line from `start` holds at least `target` bytes.
void fill(std::string& out, std::size_t start, std::size_t target, Random& rng) {
  while (out.size() - start < target) {
    const std::uint32_t pick = rng.below(20);
    if (pick == 0) {
      out += "; ";
      append_utf8(out, random_code(rng));
      out += ' ';
      append_syllable(out, rng);
    } else if (pick == 1) {
      out += " (";
      out += random_word(rng);
      out += ')';
    } else if (pick == 2) {
      out += "; ";
      append_number(out, 1 + rng.below(999));
    } else if (pick < 9) {
      out += "; ";
      out += random_word(rng);
    } else if (pick < 15) {
      out += ", ";
      out += random_word(rng);
    } else {
      out += ' ';
      out += random_word(rng);
    }
  }
}

// Cuts the line from `start` to at most `target` bytes at a character boundary,
// then drops trailing blanks and punctuation.
void cut(std::string& out, std::size_t start, std::size_t target) {
  std::size_t end = start + target;
  if (out.size() > end) {
    while (end > start && is_continuation(out[end])) --end;
    out.resize(end);
  }
  while (out.size() > start) {
    const char last = out.back();
    if (last != ' ' && last != ',' && last != ';' && last != '(') break;
    out.pop_back();
  }
}

const HandEntry* hand_entry(std::uint32_t code) {
  for (const HandEntry& entry : kHand) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// Entries for one key: mostly 1 to 10, one key in thirty-three 30 to 80.
std::uint32_t entry_count(Random& rng) {
  if (rng.below(100) < 3) return 30 + rng.below(51);
  return 1 + rng.below(10);
}

// The keys in ascending order, with their entry counts adding up to the entry lines
// that are not short lines.
std::vector<Group> choose_groups(Random& rng) {
  std::vector<Group> groups;
  groups.reserve(kKeys);
  std::uint32_t free_left = kCodeCount - static_cast<std::uint32_t>(kHand.size());
  std::uint32_t needed = kKeys - static_cast<std::uint32_t>(kHand.size());
  for (std::uint32_t code = kFirstCode; code <= kLastCode; ++code) {
    bool take = hand_entry(code) != nullptr;
    if (!take) {
      take = rng.below(free_left) < needed;
      --free_left;
      if (take) --needed;
    }
    if (take) groups.push_back({code, entry_count(rng)});
  }

  constexpr std::uint32_t target = kEntries - kShortLines;
  static_assert(kKeys <= target && kKeys * 10 >= target);  // 1 to 10 per key can reach it
  std::uint32_t total = 0;
  for (const Group& group : groups) total += group.count;
  const auto group_count = static_cast<std::uint32_t>(groups.size());
  while (total != target) {
    Group& group = groups[rng.below(group_count)];
    const bool small = group.count <= 10;
    if (total < target) {
      if (group.count < 10 || (!small && group.count < 80)) {
        ++group.count;
        ++total;
      }
    } else if ((small && group.count > 1) || group.count > 30) {
      --group.count;
      --total;
    }
  }
  return groups;
}

enum class Shape {
  key_only,  // the five-digit key and nothing more
  brief,     // 8 to 39 bytes
  normal,    // 40 to 199 bytes
  long_,     // 200 to 260 bytes
  straddle,  // over 199 bytes, a multi-byte character across columns 199 and 200
};

Shape choose_shape(Random& rng, bool first) {
  const std::uint32_t pick = rng.below(1000);
  if (!first && pick < 2) return Shape::key_only;
  if (!first && pick < 20) return Shape::brief;
  if (pick >= 20 && pick < 70) return rng.below(3) == 0 ? Shape::straddle : Shape::long_;
  return Shape::normal;
}

// Pads a straddle line with words up to byte `at`, then puts a multi-byte character there.
void append_straddle(std::string& out, std::size_t start, Random& rng) {
  fill(out, start, kStraddleFill, rng);
  cut(out, start, kStraddleFill);
  const std::uint32_t pick = rng.below(3);
  const std::size_t at = pick == 0 ? 197 : 198;  // byte index; columns 198 or 199
  while (out.size() - start < at) {
    const std::size_t room = at - (out.size() - start);
    const std::string_view word = random_word(rng);
    out += ' ';
    out += word.substr(0, std::min(word.size(), room - 1));
  }
  if (pick == 2) {
    out += kToned[rng.below(kToned.size())][rng.below(4)];  // two bytes, columns 199-200
  } else {
    append_utf8(out, random_code(rng));  // three bytes, columns 198-200 or 199-201
  }
  out += ' ';
  const std::size_t target = 205 + rng.below(56);
  fill(out, start, target, rng);
  cut(out, start, target);
}

void append_line(std::string& out, const Group& group, const std::string& reading,
                 const HandEntry* hand, std::uint32_t index, Random& rng) {
  const std::size_t start = out.size();
  const Shape shape = choose_shape(rng, index == 0);
  append_number(out, group.code);
  if (shape == Shape::key_only) {
    out += '\n';
    return;
  }
  out += ' ';
  append_utf8(out, group.code);

  const std::uint32_t pattern = index == 0 ? 0 : rng.below(4);
  if (pattern == 1) {  // a compound word starting with the character
    const std::uint32_t more = 1 + rng.below(2);
    for (std::uint32_t i = 0; i < more; ++i) append_utf8(out, random_code(rng));
    out += ' ';
    out += reading;
    for (std::uint32_t i = 0; i < more; ++i) {
      out += ' ';
      append_syllable(out, rng);
    }
  } else if (pattern == 2) {  // a numbered sense
    out += " (";
    append_number(out, index + 1);
    out += ") ";
    out += reading;
  } else {
    out += ' ';
    out += reading;
  }
  out += ' ';
  if (index == 0 && hand != nullptr) {
    out += hand->gloss;
  } else {
    out += random_word(rng);
  }
  if (pattern == 3) {  // a cross reference
    out += "; see ";
    append_utf8(out, random_code(rng));
    out += ' ';
    append_syllable(out, rng);
  }

  if (shape == Shape::straddle) {
    append_straddle(out, start, rng);
  } else {
    std::size_t target = 0;
    if (shape == Shape::brief) {
      target = 9 + rng.below(31);
    } else if (shape == Shape::long_) {
      target = 200 + rng.below(61);
    } else {
      target = 40 + std::max({rng.below(160), rng.below(160), rng.below(160)});
    }
    fill(out, start, target, rng);
    cut(out, start, target);
  }
  out += '\n';
}

void append_group(std::string& out, const Group& group, Random& rng) {
  const HandEntry* hand = hand_entry(group.code);
  std::string reading;
  if (hand != nullptr) {
    reading = hand->reading;
  } else {
    append_syllable(reading, rng);
  }
  for (std::uint32_t index = 0; index < group.count; ++index) {
    append_line(out, group, reading, hand, index, rng);
  }
}

}  // namespace

std::string dictionary_text() {
  Random rng{kSeed};
  const std::vector<Group> groups = choose_groups(rng);
  std::string out;
  out.reserve(6u << 20);
  append_header(out, kEntries, kName, kCode, kConv);
  // The line "d" sorts after every key starting with digit d-1 and before every key
  // starting with digit d, as a blank comes before the digits.
  std::uint32_t short_digit = 2;
  for (const Group& group : groups) {
    while (short_digit <= 4 && group.code >= short_digit * 10000) {
      out += static_cast<char>('0' + short_digit);
      out += '\n';
      ++short_digit;
    }
    append_group(out, group, rng);
  }
  for (; short_digit <= 4; ++short_digit) {
    out += static_cast<char>('0' + short_digit);
    out += '\n';
  }
  return out;
}

}  // namespace sample

namespace sample {

std::string readme_text() {
  return "<!DOCTYPE html>\n"
         "<html><head><meta charset=\"utf-8\"><title>Read me</title></head><body>\n"
         "<h1>Read me</h1>\n"
         "<p>These pages were written by halvok-kx from a sample dictionary that make-sample generated:\n"
         "one page per character, each holding the character and its entry lines, and an index.</p>\n"
         "<p>halvok-kx links every page to this read-me page but does not write it. When you convert\n"
         "your own dictionary, put your own halvok_readme.htm beside the pages.</p>\n"
         "<p><a href=\"cindex.html\">Character Index</a></p>\n"
         "</body></html>\n";
}

}  // namespace sample

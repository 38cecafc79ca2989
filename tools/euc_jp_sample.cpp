// The deterministic Japanese sample dictionary, in EUC-JP bytes: keys of kanji, hiragana,
// katakana, Greek and Cyrillic letters, so that keys below 10000 are among them. Greek
// letters and Cyrillic capitals are right-aligned in their five columns ("  916"), Cyrillic
// small letters left-aligned ("1076 "). Each key's entries open with the key's character;
// its first entry gives a reading and an English gloss. Every choice comes from a fixed-seed
// splitmix64, so the bytes are the same on every machine and every call.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample.hpp"
#include "tools/sample_parts.hpp"

namespace sample {
namespace {

constexpr std::uint32_t kEntries = 26404;              // entry lines in the file
constexpr std::uint64_t kSeed = 0x6575632D6A706B78;   // "euc-jpkx"

constexpr std::string_view kName = "Halvok sample dictionary, Japanese";
constexpr std::string_view kCode = "EUC-JP";
constexpr std::string_view kConv = "generated sample, deterministic";
static_assert(kName.size() < 48 && kCode.size() < 24 && kConv.size() < 41);

struct Kanji {
  char32_t code;              // code point
  std::uint16_t jis;          // JIS X 0208 row and cell, each plus 0x20
  std::string_view reading;   // in hiragana, UTF-8
  std::string_view gloss;     // in English
};

// The kanji of the sample, in code point order.
constexpr auto kKanji = std::to_array<Kanji>({
    {U'一', 0x306C, "いち", "one"},
    {U'七', 0x3C37, "しち", "seven"},
    {U'三', 0x3B30, "さん", "three"},
    {U'上', 0x3E65, "うえ", "above; up"},
    {U'下', 0x323C, "した", "below; down"},
    {U'中', 0x4366, "なか", "middle; inside"},
    {U'九', 0x3665, "きゅう", "nine"},
    {U'二', 0x4673, "に", "two"},
    {U'五', 0x385E, "ご", "five"},
    {U'人', 0x3F4D, "ひと", "person"},
    {U'八', 0x482C, "はち", "eight"},
    {U'六', 0x4F3B, "ろく", "six"},
    {U'円', 0x315F, "えん", "circle; yen"},
    {U'十', 0x3D3D, "じゅう", "ten"},
    {U'千', 0x4069, "せん", "thousand"},
    {U'口', 0x387D, "くち", "mouth"},
    {U'右', 0x3126, "みぎ", "right"},
    {U'名', 0x4C3E, "な", "name"},
    {U'四', 0x3B4D, "し", "four"},
    {U'土', 0x455A, "つち", "earth; soil"},
    {U'夕', 0x4D3C, "ゆう", "evening"},
    {U'大', 0x4267, "おお", "big"},
    {U'天', 0x4537, "てん", "heaven; sky"},
    {U'女', 0x3D77, "おんな", "woman"},
    {U'子', 0x3B52, "こ", "child"},
    {U'字', 0x3B7A, "じ", "character; letter"},
    {U'学', 0x3358, "がく", "learning"},
    {U'小', 0x3E2E, "ちい", "small"},
    {U'山', 0x3B33, "やま", "mountain"},
    {U'川', 0x406E, "かわ", "river"},
    {U'左', 0x3A38, "ひだり", "left"},
    {U'年', 0x472F, "とし", "year"},
    {U'手', 0x3C6A, "て", "hand"},
    {U'文', 0x4A38, "ぶん", "writing; sentence"},
    {U'日', 0x467C, "ひ", "sun; day"},
    {U'月', 0x376E, "つき", "moon; month"},
    {U'木', 0x4C5A, "き", "tree; wood"},
    {U'本', 0x4B5C, "ほん", "book; origin"},
    {U'村', 0x423C, "むら", "village"},
    {U'林', 0x4E53, "はやし", "grove"},
    {U'森', 0x3F39, "もり", "forest"},
    {U'気', 0x3524, "き", "spirit; air"},
    {U'水', 0x3F65, "みず", "water"},
    {U'火', 0x3250, "ひ", "fire"},
    {U'犬', 0x3824, "いぬ", "dog"},
    {U'玉', 0x364C, "たま", "ball; jewel"},
    {U'王', 0x3226, "おう", "king"},
    {U'生', 0x4038, "せい", "life; birth"},
    {U'田', 0x4544, "た", "rice field"},
    {U'男', 0x434B, "おとこ", "man"},
    {U'町', 0x442E, "まち", "town"},
    {U'白', 0x4772, "しろ", "white"},
    {U'百', 0x4934, "ひゃく", "hundred"},
    {U'目', 0x4C5C, "め", "eye"},
    {U'石', 0x4050, "いし", "stone"},
    {U'空', 0x3675, "そら", "sky"},
    {U'竹', 0x435D, "たけ", "bamboo"},
    {U'耳', 0x3C2A, "みみ", "ear"},
    {U'花', 0x3256, "はな", "flower"},
    {U'草', 0x4170, "くさ", "grass"},
    {U'虫', 0x436E, "むし", "insect"},
    {U'赤', 0x4056, "あか", "red"},
    {U'足', 0x422D, "あし", "foot; leg"},
    {U'車', 0x3C56, "くるま", "vehicle; car"},
    {U'金', 0x3662, "かね", "gold; money"},
    {U'雨', 0x312B, "あめ", "rain"},
    {U'青', 0x4044, "あお", "blue"},
    {U'音', 0x323B, "おと", "sound"},
});

constexpr bool ascending() {
  for (std::size_t i = 1; i < kKanji.size(); ++i) {
    if (kKanji[i - 1].code >= kKanji[i].code) return false;
  }
  return true;
}
static_assert(ascending());

// Romaji of the hiragana U+3041..U+3093, the small ones first of each pair; the katakana
// U+30A1..U+30F3 follow the same order, then U+30F4..U+30F6.
constexpr auto kKanaNames = std::to_array<std::string_view>({
    "a",  "a",  "i",  "i",  "u",  "u",  "e",  "e",  "o",  "o",  "ka", "ga", "ki", "gi", "ku",  "gu", "ke",
    "ge", "ko", "go", "sa", "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo", "ta", "da", "chi", "di",
    "tsu", "tsu", "du", "te", "de", "to", "do", "na", "ni", "nu", "ne", "no", "ha", "ba", "pa", "hi", "bi",
    "pi", "fu", "bu", "pu", "he", "be", "pe", "ho", "bo", "po", "ma", "mi", "mu", "me", "mo", "ya", "ya",
    "yu", "yu", "yo", "yo", "ra", "ri", "ru", "re", "ro", "wa", "wa", "wi", "we", "wo", "n",
});
static_assert(kKanaNames.size() == 0x3093 - 0x3041 + 1);
constexpr auto kKatakanaTail = std::to_array<std::string_view>({"vu", "ka", "ke"});  // U+30F4..U+30F6

// The small kana among U+3041..U+3093, counted from U+3041.
constexpr bool small_kana(std::uint32_t index) {
  return index == 0 || index == 2 || index == 4 || index == 6 || index == 8 || index == 34 || index == 66 ||
         index == 68 || index == 70 || index == 77;
}

struct Letter {
  std::string_view name;      // English name
  std::string_view reading;   // Japanese name in katakana, UTF-8; empty when none is given
};

// The Greek alphabet, as JIS X 0208 orders it in row 6.
constexpr auto kGreek = std::to_array<Letter>({
    {"alpha", "アルファ"},  {"beta", "ベータ"},      {"gamma", "ガンマ"}, {"delta", "デルタ"},
    {"epsilon", "イプシロン"}, {"zeta", "ゼータ"},   {"eta", "イータ"},   {"theta", "シータ"},
    {"iota", "イオタ"},     {"kappa", "カッパ"},     {"lambda", "ラムダ"}, {"mu", "ミュー"},
    {"nu", "ニュー"},       {"xi", "クシー"},        {"omicron", "オミクロン"}, {"pi", "パイ"},
    {"rho", "ロー"},        {"sigma", "シグマ"},     {"tau", "タウ"},     {"upsilon", "ウプシロン"},
    {"phi", "ファイ"},      {"chi", "カイ"},         {"psi", "プサイ"},   {"omega", "オメガ"},
});

// The Cyrillic alphabet, as JIS X 0208 orders it in row 7 (Ё after Е).
constexpr auto kCyrillic = std::to_array<std::string_view>({
    "a",  "be", "ve", "ghe", "de",  "ie",  "io",    "zhe",       "ze",   "i",         "short i",
    "ka", "el", "em", "en",  "o",   "pe",  "er",    "es",        "te",   "u",         "ef",
    "ha", "tse", "che", "sha", "shcha", "hard sign", "yeru", "soft sign", "e", "yu", "ya",
});

constexpr auto kWords = std::to_array<std::string_view>({
    "one",     "two",     "water",   "fire",   "tree",    "mountain", "river",  "rain",   "snow",
    "wind",    "cloud",   "light",   "dark",   "bright",  "great",    "small",  "long",   "short",
    "high",    "low",     "deep",    "wide",   "old",     "new",      "young",  "early",  "late",
    "fast",    "slow",    "strong",  "soft",   "warm",    "cold",     "sweet",  "red",    "blue",
    "white",   "black",   "person",  "child",  "mother",  "father",   "friend", "teacher", "king",
    "house",   "gate",    "road",    "city",   "village", "country",  "boat",   "horse",  "dog",
    "bird",    "fish",    "flower",  "grass",  "rice",    "tea",      "salt",   "paper",  "book",
    "word",    "song",    "to walk", "to see", "to hear", "to speak", "to write", "to eat", "to rest",
    "letter",  "sound",   "name",    "reading", "meaning", "example", "compound", "counter",
});

// ---- EUC-JP ----

std::uint16_t kana_cell(char32_t code) {  // row and cell of a kana, 0 for none
  if (code >= 0x3041 && code <= 0x3093) return static_cast<std::uint16_t>(0x2421 + (code - 0x3041));
  if (code >= 0x30A1 && code <= 0x30F6) return static_cast<std::uint16_t>(0x2521 + (code - 0x30A1));
  return 0;
}

std::uint16_t greek_cell(char32_t code) {
  if (code >= 0x0391 && code <= 0x03A1) return static_cast<std::uint16_t>(0x2621 + (code - 0x0391));
  if (code >= 0x03A3 && code <= 0x03A9) return static_cast<std::uint16_t>(0x2621 + 17 + (code - 0x03A3));
  if (code >= 0x03B1 && code <= 0x03C1) return static_cast<std::uint16_t>(0x2641 + (code - 0x03B1));
  if (code >= 0x03C3 && code <= 0x03C9) return static_cast<std::uint16_t>(0x2641 + 17 + (code - 0x03C3));
  return 0;
}

std::uint16_t cyrillic_cell(char32_t code) {
  if (code == 0x0401) return 0x2727;
  if (code >= 0x0410 && code <= 0x0415) return static_cast<std::uint16_t>(0x2721 + (code - 0x0410));
  if (code >= 0x0416 && code <= 0x042F) return static_cast<std::uint16_t>(0x2728 + (code - 0x0416));
  if (code == 0x0451) return 0x2757;
  if (code >= 0x0430 && code <= 0x0435) return static_cast<std::uint16_t>(0x2751 + (code - 0x0430));
  if (code >= 0x0436 && code <= 0x044F) return static_cast<std::uint16_t>(0x2758 + (code - 0x0436));
  return 0;
}

std::uint16_t jis_cell(char32_t code) {
  if (code == 0x30FC) return 0x213C;  // ー, the long vowel mark
  if (std::uint16_t cell = kana_cell(code)) return cell;
  if (std::uint16_t cell = greek_cell(code)) return cell;
  if (std::uint16_t cell = cyrillic_cell(code)) return cell;
  for (const Kanji& kanji : kKanji) {
    if (kanji.code == code) return kanji.jis;
  }
  return 0;
}

// Decodes the next character of well-formed UTF-8 at `at`, moving `at` past it.
char32_t next_code(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at++]);
  if (lead < 0x80) return lead;
  const std::size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t code = lead & (0x3Fu >> more);
  for (std::size_t k = 0; k < more; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3Fu);
  return code;
}

// Appends `utf8`, a text of the sample's characters, in EUC-JP.
void append_euc_jp(std::string& out, std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::string bytes = euc_jp(next_code(utf8, at));
    if (bytes.empty()) std::abort();  // a character the sample does not use
    out += bytes;
  }
}

// ---- the dictionary ----

struct Key {
  char32_t code;              // the key's character
  bool left_aligned;          // a key below 10000 written from column 1, blanks after it
  std::string heading;        // reading and gloss of its first entry, UTF-8
  std::uint32_t count;        // entry lines with this key
};

std::string utf8_of(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0u | (code >> 6));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
  } else {
    out += static_cast<char>(0xE0u | (code >> 12));
    out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
  }
  return out;
}

// The parts one after another (appending, where g++ 12 warns wrongly about chains of +).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::vector<Key> all_keys() {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < kGreek.size(); ++i) {
    const char32_t capital = i < 17 ? 0x0391 + static_cast<char32_t>(i) : 0x03A3 + static_cast<char32_t>(i - 17);
    keys.push_back({capital, false,
                    joined({"[", kGreek[i].reading, "] Greek capital letter ", kGreek[i].name, "; ギリシャ文字"}), 0});
  }
  for (std::size_t i = 0; i < kGreek.size(); ++i) {
    const char32_t small = i < 17 ? 0x03B1 + static_cast<char32_t>(i) : 0x03C3 + static_cast<char32_t>(i - 17);
    keys.push_back({small, false, joined({"[", kGreek[i].reading, "] Greek small letter ", kGreek[i].name}), 0});
  }
  const auto cyrillic = [](std::size_t i, char32_t base) -> char32_t {
    if (i < 6) return base + static_cast<char32_t>(i);
    if (i == 6) return base == 0x0410 ? 0x0401 : 0x0451;
    return base + static_cast<char32_t>(i - 1);
  };
  for (std::size_t i = 0; i < kCyrillic.size(); ++i) {
    keys.push_back({cyrillic(i, 0x0410), false, joined({"[キリル文字] Cyrillic capital letter ", kCyrillic[i]}), 0});
  }
  for (std::size_t i = 0; i < kCyrillic.size(); ++i) {
    keys.push_back({cyrillic(i, 0x0430), true, joined({"[キリル文字] Cyrillic small letter ", kCyrillic[i]}), 0});
  }
  for (std::uint32_t i = 0; i < kKanaNames.size(); ++i) {
    const std::string_view kind = small_kana(i) ? "small hiragana letter " : "hiragana letter ";
    keys.push_back({0x3041 + i, false, joined({"[", kKanaNames[i], "] ", kind, kKanaNames[i]}), 0});
  }
  for (std::uint32_t i = 0; i < kKanaNames.size() + kKatakanaTail.size(); ++i) {
    const bool tail = i >= kKanaNames.size();
    const std::string_view name = tail ? kKatakanaTail[i - kKanaNames.size()] : kKanaNames[i];
    const bool small = tail ? i > kKanaNames.size() : small_kana(i);
    const std::string_view kind = small ? "small katakana letter " : "katakana letter ";
    keys.push_back({0x30A1 + i, false, joined({"[", name, "] ", kind, name}), 0});
  }
  for (const Kanji& kanji : kKanji) {
    keys.push_back({kanji.code, false, joined({"[", kanji.reading, "] ", kanji.gloss}), 0});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.code < b.code; });
  return keys;
}

// Gives every key 1 to 150 entry lines, adding up to the entry count.
void count_entries(std::vector<Key>& keys, Random& rng) {
  std::uint32_t total = 0;
  for (Key& key : keys) {
    key.count = 1 + rng.below(149);
    total += key.count;
  }
  const auto key_count = static_cast<std::uint32_t>(keys.size());
  while (total != kEntries) {
    Key& key = keys[rng.below(key_count)];
    if (total < kEntries && key.count < 150) {
      ++key.count;
      ++total;
    } else if (total > kEntries && key.count > 1) {
      --key.count;
      --total;
    }
  }
}

// The five columns of a key.
std::string key_columns(const Key& key) {
  const std::string digits = std::to_string(static_cast<std::uint32_t>(key.code));
  if (digits.size() >= 5) return digits;
  const std::string blanks(5 - digits.size(), ' ');
  return key.left_aligned ? joined({digits, blanks}) : joined({blanks, digits});
}

// Appends filler pieces, in EUC-JP, until the line from `start` holds at least `target` bytes.
void fill(std::string& out, std::size_t start, std::size_t target, Random& rng) {
  while (out.size() - start < target) {
    const std::uint32_t pick = rng.below(10);
    if (pick < 2) {
      const Kanji& kanji = kKanji[rng.below(kKanji.size())];
      out += "; ";
      append_euc_jp(out, utf8_of(kanji.code));
      out += " [";
      append_euc_jp(out, kanji.reading);
      out += "] ";
      out += kanji.gloss;
    } else if (pick == 2) {
      out += ' ';
      for (std::uint32_t n = 2 + rng.below(4); n > 0; --n) out += euc_jp(0x3042 + rng.below(0x3093 - 0x3042 + 1));
    } else if (pick == 3) {
      out += " (";
      append_euc_jp(out, kGreek[rng.below(kGreek.size())].reading);
      out += ')';
    } else if (pick == 4) {
      out += "; ";
      append_number(out, 1 + rng.below(999));
    } else if (pick < 7) {
      out += "; ";
      out += kWords[rng.below(kWords.size())];
    } else {
      out += ", ";
      out += kWords[rng.below(kWords.size())];
    }
  }
}

// Cuts the line from `start` to at most `target` bytes at a character boundary, then drops
// trailing blanks and punctuation.
void cut(std::string& out, std::size_t start, std::size_t target) {
  std::size_t end = start;
  while (end < out.size()) {
    const std::size_t step = static_cast<unsigned char>(out[end]) >= 0x80 ? 2 : 1;
    if (end + step - start > target) break;
    end += step;
  }
  out.resize(end);
  while (out.size() > start) {
    const char last = out.back();
    if (last != ' ' && last != ',' && last != ';' && last != '(' && last != '[') break;
    out.pop_back();
  }
}

void append_line(std::string& out, const Key& key, std::uint32_t index, Random& rng) {
  const std::size_t start = out.size();
  out += key_columns(key);
  const std::uint32_t shape = rng.below(100);
  if (index > 0 && shape == 0) {  // the key and nothing more
    out += '\n';
    return;
  }
  out += ' ';
  append_euc_jp(out, utf8_of(key.code));
  out += ' ';
  if (index == 0) {
    append_euc_jp(out, key.heading);
  } else {
    out += '(';
    append_number(out, index + 1);
    out += ") ";
    out += kWords[rng.below(kWords.size())];
  }
  std::size_t target = 0;
  if (shape < 10) {
    target = 20 + rng.below(20);
  } else if (shape < 20) {
    target = 200 + rng.below(61);  // past column 199, where the program stops reading
  } else {
    target = 40 + std::max(rng.below(160), rng.below(160));
  }
  if (out.size() - start < target) {
    fill(out, start, target, rng);
    cut(out, start, target);
  }
  out += '\n';
}

}  // namespace

std::string euc_jp(char32_t code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  const std::uint16_t cell = jis_cell(code);
  if (cell == 0) return {};
  return {static_cast<char>(0x80u | (cell >> 8)), static_cast<char>(0x80u | (cell & 0xFFu))};
}

std::string euc_jp_dictionary_text() {
  Random rng{kSeed};
  std::vector<Key> keys = all_keys();
  count_entries(keys, rng);
  std::string out;
  out.reserve(5u << 20);
  append_header(out, kEntries, kName, kCode, kConv);
  for (const Key& key : keys) {
    for (std::uint32_t index = 0; index < key.count; ++index) append_line(out, key, index, rng);
  }
  return out;
}

}  // namespace sample

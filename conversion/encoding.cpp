/*
 * Looks up the encoding a web page label stands for and decides whether a page may declare that
 * label. A lookup goes from named_by, which turns away labels of impossible length and answers a
 * repeated one from memory, to search, which lowers the case and runs a binary search over a
 * constant table. That search is right only while the table is sorted, lower case and within a
 * fixed length, so compile-time checks refuse to build a table that is not. declarable builds on
 * the same lookup and judges the encoding found, not the spelling of the label. The remembered
 * answer is state shared by all callers.
 */
#include "conversion/encoding.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "records/bytes/ascii.hpp"

namespace encoding {
namespace {

// One row of the lookup table. Several labels may share one encoding name, and ordering and
// matching use the label alone. Both views point at string literals, so a name handed to a caller
// stays valid for the whole run.
struct Label {
  std::string_view label;     // in lower case, as the standard writes it
  std::string_view encoding;  // the encoding's name
};

// Every label of every encoding, sorted by label (byte order).
constexpr auto kLabels = std::to_array<Label>({
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"chinese", "GBK"},
    {"cn-big5", "Big5"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"cp819", "windows-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "Big5"},
    {"cseuckr", "EUC-KR"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GBK"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "EUC-KR"},
    {"csmacintosh", "macintosh"},
    {"csshiftjis", "Shift_JIS"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "windows-874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"},
    {"gb18030", "gb18030"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", "replacement"},
    {"ibm819", "windows-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "windows-874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-100", "windows-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "windows-1254"},
    {"iso-ir-149", "EUC-KR"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GBK"},
    {"iso8859-1", "windows-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "windows-874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "windows-1254"},
    {"iso88591", "windows-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "windows-874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "windows-1254"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"l1", "windows-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "windows-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "windows-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8-I"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "windows-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-31j", "Shift_JIS"},
    {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"},
    {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"},
    {"x-cp1253", "windows-1253"},
    {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"},
    {"x-cp1256", "windows-1256"},
    {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"x-sjis", "Shift_JIS"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"},
    {"x-x-big5", "Big5"},
});

// Sizes the buffers in search and LastLabel and is the longest input named_by looks up. A longer
// label added to the table needs this raised, or well_formed stops the build.
constexpr std::size_t kLongestLabel = 19;  // "cseucpkdfmtjapanese"

// Checks at compile time what search relies on, row by row, so a bad edit to the table fails the
// build instead of making some labels unfindable.
constexpr bool well_formed() {
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    if (kLabels[i].label.empty() || kLabels[i].label.size() > kLongestLabel) return false;
    // search lowers the case of its key before comparing, so a row spelled with a capital could
    // never match.
    for (char c : kLabels[i].label) {
      if (c >= 'A' && c <= 'Z') return false;
    }
    // Strictly less, so a duplicate fails as well as a misplaced row. The order is by byte, not by
    // number: "iso_8859-15" stands before "iso_8859-1:1987" because '5' is 0x35 and ':' is 0x3A.
    if (i > 0 && !(kLabels[i - 1].label < kLabels[i].label)) return false;
  }
  return true;
}
static_assert(well_formed(), "labels must be lower case, distinct and sorted");
// A lost row leaves the rest sorted and passes well_formed; only the count catches it. Adding or
// removing a label means changing this number too.
static_assert(kLabels.size() == 228);

// ---- the last label named ----
// Invariant: `last` holds a label, byte for byte, and the name named_by() finds for it, or no
// label at all. The name is a pure function of the label's bytes, so a label asked again (the
// code field, for the header of every page) is answered from it, with no search.
struct LastLabel {
  // Not terminated: only the first `size` bytes count, and what an earlier, longer label left
  // behind them is ignored.
  char label[kLongestLabel];  // the label's bytes
  // A size of 0 equals only the empty label, which named_by returns on before it compares, so the
  // starting state never answers a lookup.
  std::size_t size = 0;       // how many; 0 for none
  std::string_view name;      // the encoding it names, empty for none
};
// Rewritten by named_by without a lock, and so by declarable too: calls must not run at the same
// time on several threads.
LastLabel last;

// The name of the encoding `label` (1 to kLongestLabel bytes) stands for, from the table.
std::string_view search(std::string_view label) {
  // Holds a label of at most kLongestLabel bytes; the transform below has no bound of its own and
  // relies on the length check in named_by.
  char folded[kLongestLabel];
  std::transform(label.begin(), label.end(), folded, records::ascii_lower);
  const std::string_view key(folded, label.size());
  // Finds the first row not less than the key, in about eight comparisons for 228 rows. "Latin1"
  // is lowered to "latin1" and lands on its own row, which gives windows-1252.
  const auto* found = std::lower_bound(kLabels.begin(), kLabels.end(), key,
                                       [](const Label& entry, std::string_view k) { return entry.label < k; });
  // The end test must come first, since a key past the last row, such as "zzz", leaves no row to
  // read. A key that is no label stops at its successor: "latin" lands on "latin1", differs, and
  // gives an empty name.
  if (found == kLabels.end() || found->label != key) return {};
  return found->encoding;
}

}  // namespace

std::string_view named_by(std::string_view label) {
  // Keeps both fixed buffers within bounds. No label is empty or longer than the limit, so the
  // answer is already known, and the remembered label stays as it was.
  if (label.empty() || label.size() > kLongestLabel) return {};
  // Compares the bytes as given, before any case folding: "UTF-8" asked after "utf-8" is searched
  // again and gives the same name.
  if (label == std::string_view(last.label, last.size)) return last.name;
  // An empty result is kept as well, so an unknown label asked repeatedly is searched once. Name,
  // bytes and size must change together, or a later call would pair a label with another's
  // encoding.
  last.name = search(label);
  // Copies the bytes because the caller's view may not outlive the call. After "windows-1252",
  // storing "utf-8" leaves "ws-1252" behind it, which the size of 5 cuts off.
  label.copy(last.label, label.size());
  last.size = label.size();
  return last.name;
}

// An accepted label consists of letters, digits, '-', '_', '.' and ':', as the table's rows do, so
// header_line_of can put it between quotes without escaping.
bool declarable(std::string_view label) {
  const std::string_view name = named_by(label);
  // Tests the encoding's name, so every alias is covered: "unicode" and "ucs-2" fail through
  // UTF-16LE, "iso-2022-kr" through replacement, while "latin1" passes as windows-1252. The names
  // must be spelled exactly as in the table.
  return !name.empty() && name != "replacement" && name != "UTF-16BE" && name != "UTF-16LE";
}

}  // namespace encoding

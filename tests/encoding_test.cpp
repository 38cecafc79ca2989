// The table of character encoding labels: which texts name which encoding, and which of them
// a page may declare.
#include "conversion/encoding.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Matching is exact apart from ASCII case: nothing is trimmed, and a longer text that starts with
// a label, such as "cseucpkdfmtjapanesex", names nothing.
TEST(EncodingLabels, NameTheirEncodingWhateverTheAsciiCase) {
  struct Case {
    std::string_view label;     // the text looked up
    // Spelled exactly as the table returns it, since the comparison below heeds case: "Big5" but
    // "gb18030".
    std::string_view encoding;  // the encoding it names, "" for none
  };
  // A label often names an encoding with another name, as "latin1" gives windows-1252 and "gb2312"
  // gives GBK, so the result can't be read off the label. In the long s row, the hex escape ends
  // before "hift" only because h is no hex digit; a letter from a to f there would be taken into
  // the escape.
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"x-unicode20utf8", "UTF-8"},
      {"euc-jp", "EUC-JP"},
      {"EUC-JP", "EUC-JP"},
      {"x-euc-jp", "EUC-JP"},
      {"cseucpkdfmtjapanese", "EUC-JP"},
      {"shift_jis", "Shift_JIS"},
      {"sjis", "Shift_JIS"},
      {"windows-31j", "Shift_JIS"},
      {"MS932", "Shift_JIS"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"latin1", "windows-1252"},
      {"US-ASCII", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"iso_8859-1:1987", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"iso-8859-8-i", "ISO-8859-8-I"},
      {"visual", "ISO-8859-8"},
      {"866", "IBM866"},
      {"gbk", "GBK"},
      {"gb2312", "GBK"},
      {"gb18030", "gb18030"},
      {"big5", "Big5"},
      {"big5-hkscs", "Big5"},
      {"euc-kr", "EUC-KR"},
      {"windows-949", "EUC-KR"},
      {"koi8-r", "KOI8-R"},
      {"koi8-ru", "KOI8-U"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"tis-620", "windows-874"},
      {"x-user-defined", "x-user-defined"},
      // Every label of the three encodings a page may not declare.
      {"csiso2022kr", "replacement"},
      {"hz-gb-2312", "replacement"},
      {"iso-2022-cn", "replacement"},
      {"iso-2022-cn-ext", "replacement"},
      {"iso-2022-kr", "replacement"},
      {"replacement", "replacement"},
      {"unicodefffe", "UTF-16BE"},
      {"utf-16be", "UTF-16BE"},
      {"csunicode", "UTF-16LE"},
      {"iso-10646-ucs-2", "UTF-16LE"},
      {"ucs-2", "UTF-16LE"},
      {"unicode", "UTF-16LE"},
      {"unicodefeff", "UTF-16LE"},
      {"utf-16", "UTF-16LE"},
      {"utf-16le", "UTF-16LE"},
      {"ISO-2022-CN", "replacement"},
      {"UnicodeFFFE", "UTF-16BE"},
      {"UTF-16LE", "UTF-16LE"},
      // Not labels.
      {"", ""},
      {"EUC JP", ""},
      {"euc-jp ", ""},  // blanks are the caller's to strip
      {" euc-jp", ""},
      {"euc-jp\t", ""},
      {"eucjp", ""},
      {"utf-7", ""},
      {"utf-8, decimal keys", ""},
      {"\xc5\xbfhift_jis", ""},  // long s: only ASCII letters fold
      {"cseucpkdfmtjapanesex", ""},
      {"zzz", ""},
      {"0", ""},
  };
  // Both sides are compared by content, and a text that is no label must come back as an empty
  // name. A failure prints the label, which shows nothing for the empty one.
  for (const Case& c : cases) EXPECT_EQ(encoding::named_by(c.label), c.encoding) << c.label;
}

// The last label named is answered again without a search: each label asked right after every
// other, among them those that differ from it only in case, by a byte, or as a prefix, and again
// right after itself, names what it names alone.
TEST(EncodingLabels, NameTheSameAskedAgainOrAfterAnyOther) {
  struct Case {
    std::string_view label;     // the text looked up
    std::string_view encoding;  // the encoding it names, "" for none
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},     {"UTF-8", "UTF-8"},         {"utf-8 ", ""},      {"utf-", ""},
      {"utf-16", "UTF-16LE"}, {"utf-16be", "UTF-16BE"},   {"utf8", "UTF-8"},   {"euc-jp", "EUC-JP"},
      {"euc-kr", "EUC-KR"},   {"EUC-JP", "EUC-JP"},       {"", ""},            {"l1", "windows-1252"},
      {"l9", "ISO-8859-15"},  {"cseucpkdfmtjapanese", "EUC-JP"}, {"cseucpkdfmtjapanesex", ""},
      {"replacement", "replacement"},
  };
  for (const Case& before : cases) {
    for (const Case& c : cases) {
      ASSERT_EQ(encoding::named_by(before.label), before.encoding) << before.label;
      EXPECT_EQ(encoding::named_by(c.label), c.encoding) << c.label << " after " << before.label;
      EXPECT_EQ(encoding::named_by(c.label), c.encoding) << c.label << " asked twice";
      EXPECT_EQ(encoding::declarable(c.label), !c.encoding.empty() && c.encoding != "replacement" &&
                                                   c.encoding != "UTF-16LE" && c.encoding != "UTF-16BE")
          << c.label;
    }
  }
}

// The argument is a label as a page would write it, in any ASCII case, not the encoding's own
// name: "latin1" passes although it names windows-1252.
TEST(EncodingLabels, AllButReplacementAndUtf16CanBeDeclared) {
  for (std::string_view label : {"utf-8", "EUC-JP", "shift_jis", "latin1", "gb18030", "x-user-defined", "iso-2022-jp"}) {
    EXPECT_TRUE(encoding::declarable(label)) << label;
  }
  // Two reasons for refusal share this list: the first ten are known labels of UTF-16LE, UTF-16BE
  // or replacement, and the last three are not labels at all. A false answer therefore doesn't
  // tell whether the label exists; named_by does.
  for (std::string_view label : {"utf-16", "utf-16le", "UTF-16BE", "unicodefffe", "csunicode", "ucs-2", "replacement",
                                 "iso-2022-kr", "iso-2022-cn-ext", "hz-gb-2312", "", "euc jp", "unknown"}) {
    EXPECT_FALSE(encoding::declarable(label)) << label;
  }
}

}  // namespace

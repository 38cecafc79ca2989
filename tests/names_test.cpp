// Which names the record layer refuses, and why: the same on every system.
#include "records/bytes/names.hpp"

#include <gtest/gtest.h>

#include "records/bytes/ascii.hpp"

#include <string>
#include <vector>

namespace {

TEST(RefusedNames, AreThoseThatLeaveTheFolderOrThatWindowsRefusesOrReinterprets) {
  const char* const kSlash = "the file name holds a '/': files are opened in the working folder only";
  const char* const kBackslash = "the file name holds a '\\': files are opened in the working folder only";
  const char* const kColon = "the file name holds a ':', which names a stream of another file on Windows";
  const char* const kWild = "the file name holds one of * ? \" < > |, which Windows refuses";
  const char* const kControl = "the file name holds a control byte, which Windows refuses";
  const char* const kEnd = "the file name ends in a blank or a dot, which Windows drops";
  const char* const kDevice = "the file name is a device's name on Windows";
  const char* const kNul = "the file name holds a NUL byte";
  // Names are opened as UTF-8 on Windows: there alone a name that is not UTF-8 is refused.
#ifdef _WIN32
  const char* const kNotUtf8 = "the file name is not UTF-8, which names are read as on Windows";
#else
  const char* const kNotUtf8 = nullptr;
#endif
  struct Case {
    std::string name;   // the name, trailing blanks of its field already removed
    const char* cause;  // why it is refused, or null when it is not
  };
  const std::vector<Case> cases = {
      // Names the conversion makes from ordinary keys, and other plain names.
      {"19968.htm", nullptr},
      {"12 3 .htm", nullptr},
      {" 1234.htm", nullptr},
      {"cindex.html", nullptr},
      {"filename.txt", nullptr},
      {"fort.3", nullptr},
      {"halvok-kx.txt", nullptr},
      {"\xe4\xb8\x80.htm", nullptr},
      {"\x7f\xff.htm", kNotUtf8},
      // UTF-8 of two, three and four bytes; its wrong forms.
      {"\xc3\xa9   .htm", nullptr},
      {"\xf0\x9f\x98\x80.htm", nullptr},
      {"\xe9    .htm", kNotUtf8},           // Latin-1
      {"\xc0\xaf.htm", kNotUtf8},           // an overlong '/'
      {"\xe0\x80\xaf.htm", kNotUtf8},       // the same in three bytes
      {"\xed\xa0\x80.htm", kNotUtf8},       // a surrogate
      {"\xf4\x90\x80\x80.htm", kNotUtf8},   // above U+10FFFF
      {"\xe4\xb8.htm", kNotUtf8},           // cut short
      {"\x80.htm", kNotUtf8},               // a continuation byte alone
      {"a.b.c", nullptr},
      {".htm", nullptr},
      // Device names only count as a whole word before the first dot.
      {"CONS.htm", nullptr},
      {"ACON.htm", nullptr},
      {"COM.htm", nullptr},
      {"COM10.htm", nullptr},
      {"LPT.htm", nullptr},
      {"COMA.htm", nullptr},
      {"NULL", nullptr},
      {"CON_.htm", nullptr},
      {"CONIN.htm", nullptr},
      {"COM\xc2.htm", kNotUtf8},
      // Bytes beside the superscript digits, other superscripts, and a digit twice (those that
      // are no UTF-8 are refused as such on Windows).
      {"COM\xb4.htm", kNotUtf8},
      {"LPT\xb0.htm", kNotUtf8},
      {"COM\xb8", kNotUtf8},
      {"LPT\xc2\xb4.htm", nullptr},
      {"COM\xc3\xb2.htm", nullptr},
      {"COM\xe2\x81\xb4.htm", nullptr},
      {"LPT\xe2\x81\xb0", nullptr},
      {"COM\xb2\xb2.htm", kNotUtf8},
      {"LPT\xc2\xc2\xb2.htm", kNotUtf8},
      // Out of the folder.
      {"../ab.htm", kSlash},
      {"a/b", kSlash},
      {"/", kSlash},
      {"..\\ab.htm", kBackslash},
      {"12\\34.htm", kBackslash},
      // A stream of another file, or a drive.
      {"12:34.htm", kColon},
      {"C:x.htm", kColon},
      {":", kColon},
      // Wildcards, quotes, redirections.
      {"1*3.htm", kWild},
      {"1?3.htm", kWild},
      {"1\"3.htm", kWild},
      {"1<3.htm", kWild},
      {"1>3.htm", kWild},
      {"1|3.htm", kWild},
      // Control bytes, 1 to 31.
      {"\x01" "23.htm", kControl},
      {"1\t3.htm", kControl},
      {"1\n3.htm", kControl},
      {"1\r3.htm", kControl},
      {"13.htm\x1f", kControl},
      // Windows drops a last blank or dot.
      {"abc.", kEnd},
      {"abc ", kEnd},
      {"abc. ", kEnd},
      {".", kEnd},
      {"..", kEnd},
      // Devices: any case, with or without an extension, blanks before the dot.
      {"CON", kDevice},
      {"con", kDevice},
      {"Con.htm", kDevice},
      {"CON  .htm", kDevice},
      {"PRN.htm", kDevice},
      {"aux.txt", kDevice},
      {"NUL.htm", kDevice},
      {"nul.tar.gz", kDevice},
      {"COM1.htm", kDevice},
      {"com9", kDevice},
      {"COM0.htm", kDevice},
      {"LPT1.htm", kDevice},
      {"lpt9 .htm", kDevice},
      {"LPT0", kDevice},
      // COM and LPT with a superscript one, two or three: one byte (Latin-1, Windows-1252) or UTF-8.
      {"COM\xb9.htm", kDevice},
      {"COM\xb2.htm", kDevice},
      {"com\xb3", kDevice},
      {"LPT\xb9", kDevice},
      {"lpt\xb2.txt", kDevice},
      {"LPT\xb3 .htm", kDevice},
      {"COM\xc2\xb9", kDevice},
      {"Com\xc2\xb2.htm", kDevice},
      {"COM\xc2\xb3 .htm", kDevice},
      {"lpt\xc2\xb9.htm", kDevice},
      {"LPT\xc2\xb2", kDevice},
      {"LPT\xc2\xb3.htm", kDevice},
      {"CONIN$", kDevice},
      {"conout$.htm", kDevice},
      // A NUL is named first, whatever else the name holds.
      {std::string("1\0/3.htm", 8), kNul},
      {std::string("CON\0", 4), kNul},
  };
  for (const Case& c : cases) {
    const char* cause = records::refused_name_cause(c.name);
    if (c.cause == nullptr) {
      EXPECT_EQ(cause, nullptr) << "'" << c.name << "' is refused: " << cause;
    } else {
      EXPECT_NE(cause, nullptr) << "'" << c.name << "' is not refused";
      if (cause != nullptr) {
        EXPECT_STREQ(cause, c.cause) << "'" << c.name << "'";
      }
    }
  }
}

// The glance at a common name: it takes the names a run opens most, and no name that any rule
// refuses, nor one it cannot tell at a glance.
TEST(RefusedNames, TheGlanceAtACommonNameTakesOnlyNamesEveryRulePasses) {
  struct Case {
    std::string name;  // the name
    bool glance;       // whether the glance passes it
  };
  const std::vector<Case> cases = {
      {"19968.htm", true}, {"cindex.html", true}, {"filename.txt", true}, {"A.htm", true},
      {"a.b.c", true}, {".htm", true}, {"COMA1.htm", true}, {"CONSOLE.htm", true}, {"COM10.htm", true}, {"x", true}, {"12345", true},
      // Bases of 3 or 4 bytes are left to every rule, devices or not.
      {"COM1.htm", false}, {"con", false}, {"NUL.txt", false}, {"lpt9", false}, {"abc.htm", false},
      {"abcd", false}, {"CONS.htm", false}, {"fort.3", false}, {"AUX", false}, {"PRN.a.b", false},
      // Any other byte, an empty name, a last dot.
      {"", false}, {"abc.", false}, {".", false}, {"a b.htm", false}, {" 1234.htm", false},
      {"12 3 .htm", false}, {"halvok-kx.txt", false}, {"a_b.htm", false}, {"a/b.htm", false},
      {"a\\b.htm", false}, {"a:b.htm", false}, {"a*b.htm", false}, {std::string("ab\0cd.htm", 9), false},
      {"ab\tcd.htm", false}, {"\xe4\xb8\x80.htm", false}, {"COM\xb9.htm", false}, {"CONIN$", false},
      {"abcde\x7f", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::plain_name_passes(c.name), c.glance) << "'" << c.name << "'";
    if (c.glance) {
      EXPECT_EQ(records::refused_name_cause_by_every_rule(c.name), nullptr) << "'" << c.name << "'";
    }
  }
  // Every name of up to four bytes of these, and the device words with what may follow them:
  // the answer is the one every rule gives.
  const std::string bytes = std::string("CONPRAUXLTM19.a $/:\xb9\xc2") + std::string(1, '\0');
  std::vector<std::string> names = {""};
  for (std::size_t begin = 0, length = 1; length <= 4; ++length) {
    const std::size_t end = names.size();
    for (std::size_t k = begin; k < end; ++k) {
      for (char c : bytes) names.push_back(names[k] + c);
    }
    begin = end;
  }
  for (std::string word : {"CON", "PRN", "AUX", "NUL", "COM1", "LPT0", "com9", "Lpt5", "CONIN$", "conout$"}) {
    for (std::string after : {"", ".htm", "1.htm", ".", " ", " .htm", "0", "a.b", "..htm"}) names.push_back(word + after);
  }
  for (const std::string& name : names) {
    const char* cause = records::refused_name_cause_by_every_rule(name);
    if (records::plain_name_passes(name)) {
      EXPECT_EQ(cause, nullptr) << "'" << name << "' is refused: " << cause;
    }
    EXPECT_EQ(records::refused_name_cause(name), cause) << "'" << name << "'";
  }
}

// A fixed field's name: its trailing blanks go, however many, on either side of a word of
// eight; leading and inner blanks, and any other byte at the end, stay.
TEST(FieldNames, AreTheFieldLessItsTrailingBlanks) {
  struct Case {
    std::string field;  // the field
    std::string name;   // the name it gives
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" ", ""},
      {"        ", ""},
      {"                    ", ""},
      {"19968.htm", "19968.htm"},
      {"19968.htm           ", "19968.htm"},
      {"19968.htm       ", "19968.htm"},
      {"19968.htm        ", "19968.htm"},
      {"19968.htm ", "19968.htm"},
      {"12 3 .htm           ", "12 3 .htm"},
      {" 1234.htm", " 1234.htm"},
      {"a", "a"},
      {"a       ", "a"},
      {"abcdefgh        ", "abcdefgh"},
      {"abcdefg         ", "abcdefg"},
      {"a b.txt\t        ", "a b.txt\t"},
      {std::string("ab\0       ", 10), std::string("ab\0", 3)},
      {"x       \xa0       ", "x       \xa0"},
  };
  for (const Case& c : cases) {
    const std::string_view name = records::name_of_field(c.field);
    EXPECT_EQ(std::string(name), c.name) << "'" << c.field << "'";
    EXPECT_EQ(name.data(), c.field.data()) << "'" << c.field << "'";
  }
}

// The one case fold of the program: page names, device names, encoding labels and, on Windows,
// the dictionary's name. Only ASCII letters fold; a byte above 0x7F is a letter of no known
// character set, so it never does.
TEST(AsciiCase, FoldsTheAsciiLettersAndNoOtherByte) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const std::size_t letter = lower.find(c) != std::string::npos ? lower.find(c) : upper.find(c);
    const char expected_upper = letter != std::string::npos ? upper[letter] : c;
    const char expected_lower = letter != std::string::npos ? lower[letter] : c;
    EXPECT_EQ(records::ascii_upper(c), expected_upper) << "byte " << value;
    EXPECT_EQ(records::ascii_lower(c), expected_lower) << "byte " << value;
  }
}

TEST(AsciiCase, NamesAreTheSameOnlyWhenTheyDifferInAsciiLetterCaseAlone) {
  struct Case {
    std::string a;  // one name
    std::string b;  // the other
    bool same;      // whether they are the same, ASCII letter case aside
  };
  const std::vector<Case> cases = {
      {"abc  ", "ABC  ", true},
      {"aBc.htm", "AbC.HTM", true},
      {"halvok-kx.txt", "HALVOK-KX.TXT", true},
      {"12a34", "12A34", true},
      {"", "", true},
      // Latin-1 e and E with an acute accent, y and ss with a diaeresis and sharp, then the
      // same in UTF-8: no case pair.
      {"\xe9    ", "\xc9    ", false},
      {"\xff", "\xdf", false},
      {"\xe0\xfe", "\xc0\xde", false},
      {"\xc3\xa9", "\xc3\x89", false},
      // Bytes 0x20 apart that are no letters.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      {"\x01", "!", false},
      // Other lengths, other letters.
      {"abc", "abcd", false},
      {"abc", "abd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::same_ignoring_ascii_case(c.a, c.b), c.same) << "'" << c.a << "' and '" << c.b << "'";
    EXPECT_EQ(records::same_ignoring_ascii_case(c.b, c.a), c.same) << "'" << c.b << "' and '" << c.a << "'";
  }
}

}  // namespace

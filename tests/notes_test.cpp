// The notes a complete run tells: which keys are decimal codes, where a UTF-8 character is cut at
// the last column read, and the texts of the notes, each thing once with its count and first lines.
#include "conversion/notes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace {

using halvok::notes::Findings;

// A field holding `text`, blanks after it.
template <std::size_t N>
halvok::notes::Field<N> utf8_field(std::string_view text) {
  halvok::notes::Field<N> field;
  field.fill(' ');
  text.copy(field.data(), text.size() < N ? text.size() : N);
  return field;
}

TEST(Notes, AKeyIsADecimalCodeWhenItsDigitsHaveBlanksAroundThemOnly) {
  struct Case {
    std::string_view key;  // the key's five columns
    bool decimal;          // whether it is a decimal code
  };
  const std::vector<Case> cases = {
      {"19968", true},  {"  916", true},  {"2    ", true},  {" 123 ", true},  {"00000", true},
      {"     ", false}, {"12 3 ", false}, {"abcde", false}, {"x41  ", false}, {"-1   ", false},
      {"+12  ", false}, {"\xef\xbc\x91  ", false},  // a fullwidth digit one
  };
  for (const Case& c : cases) EXPECT_EQ(halvok::notes::decimal_key(c.key), c.decimal) << "\"" << c.key << "\"";
}

TEST(Notes, ACharacterIsCutWhenUtf8ColumnsEndInsideIt) {
  struct Case {
    const char* what;       // the case
    std::string columns;    // the columns read
    bool cut;               // whether they end inside a UTF-8 character
  };
  const std::vector<Case> cases = {
      {"ASCII", "ab", false},
      {"a whole 3-byte character at the end", "a\xe4\xb8\x80", false},
      {"the lead byte of a 3-byte character last", "a\xe4", true},
      {"two bytes of a 3-byte character last", "a\xe4\xb8", true},
      {"the lead byte of a 2-byte character last", "a\xc3", true},
      {"three bytes of a 4-byte character last", "a\xf0\x9f\x98", true},
      {"Latin-1 before the cut", "\xe9 a\xe4\xb8", false},
      {"EUC-JP kana, a continuation byte first", "\xa4\xa2\xc6", false},
      {"a lead byte no UTF-8 character has", "a\xf8", false},
      {"the start of a surrogate", "a\xed\xa0", false},
      {"the start of an overlong form", "a\xe0\x80", false},
      {"a lead byte then an ASCII byte", "a\xe4" "b\xe4", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(halvok::notes::ends_inside_utf8_character(c.columns), c.cut) << c.what;
}

TEST(Notes, ColumnsAreValidUtf8WhenEveryCharacterIsWhole) {
  struct Case {
    const char* what;     // the case
    std::string columns;  // the columns read
    bool valid;           // whether they are UTF-8 throughout
  };
  const std::vector<Case> cases = {
      {"ASCII", "ab c", true},
      {"characters of 2, 3 and 4 bytes", "\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80", true},
      {"nothing", "", true},
      {"the highest code", "\xf4\x8f\xbf\xbf", true},
      {"Latin-1", "caf\xe9", false},
      {"Shift_JIS", "\x82\xa0", false},
      {"a continuation byte alone", "a\x80" "b", false},
      {"a character cut at the end", "a\xe4\xb8", false},
      {"a character cut by an ASCII byte", "\xe4\xb8" "a", false},
      {"an overlong form", "\xc0\xaf", false},
      {"an overlong form of 3 bytes", "\xe0\x80\xaf", false},
      {"a surrogate", "\xed\xa0\x80", false},
      {"a code above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"a lead byte no character has", "\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(halvok::notes::valid_utf8(c.columns), c.valid) << c.what;
}

// The notes of `found`, each followed by a line feed.
std::string told(const Findings& found) {
  halvok::notes::Note notes[halvok::notes::kKinds];
  std::string text;
  const int count = halvok::notes::notes_of(found, notes);
  for (int k = 0; k < count; ++k) text += std::string(notes[k].view()) + "\n";
  return text;
}

// A character cut at column 199 by the rules of the character set the code field declares: a
// lead byte last, or the first bytes of a longer character; never in a set of one byte a character.
TEST(Notes, ACharacterIsCutByTheRulesOfTheDeclaredCharacterSet) {
  using halvok::notes::CharacterBytes;
  struct Case {
    const char* what;      // the case
    const char* charset;   // the encoding the code field names
    std::string columns;   // the columns read
    bool cut;              // whether they end inside a character
  };
  const std::vector<Case> cases = {
      {"EUC-JP: a whole kanji last", "EUC-JP", "a\xb0\xec", false},
      {"EUC-JP: a kanji's lead byte last", "EUC-JP", "a\xb0\xec\xb0", true},
      {"EUC-JP: half-width kana's lead last", "EUC-JP", "a\x8e", true},
      {"EUC-JP: two of a three-byte character last", "EUC-JP", "a\x8f\xa1", true},
      {"EUC-JP: a trail byte that reads as a UTF-8 lead", "EUC-JP", "\xa4\xe4", false},
      {"Shift_JIS: a lead byte last", "Shift_JIS", "a\x88", true},
      {"Shift_JIS: half-width kana last, one byte", "Shift_JIS", "a\xb1", false},
      {"Shift_JIS: a whole character whose second byte is ASCII", "Shift_JIS", "a\x88\x40", false},
      {"gb18030: a lead byte last", "gb18030", "a\xd2", true},
      {"gb18030: three of a four-byte character last", "gb18030", "a\x81\x30\x81", true},
      {"GBK: a whole character", "GBK", "a\xd2\xbb", false},
      {"Big5: a lead byte last", "Big5", "a\xa4", true},
      {"EUC-KR: a whole character", "EUC-KR", "\xc7\xd1", false},
      {"windows-1252: one byte a character", "windows-1252", "a\xe4", false},
      {"no character set named: read as UTF-8", "", "a\xe4\xb8", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halvok::notes::ends_inside_character(c.columns, halvok::notes::bytes_of(c.charset)), c.cut) << c.what;
  }
  EXPECT_EQ(halvok::notes::bytes_of("UTF-8"), CharacterBytes::kUtf8);
}

// The note on a character cut at column 199 names the character set the code field declares, or
// none where it declares none.
TEST(Notes, TheCutCharactersNoteNamesTheDeclaredCharacterSet) {
  struct Case {
    const char* code;  // the code field
    char last;         // the byte at column 199
    std::string note;  // the note
  };
  const std::vector<Case> cases = {
      {"UTF-8", '\xe4',
       "note: 1 entry line ends inside a UTF-8 character at column 199: a page then holds that character cut, which "
       "is invalid UTF-8; line 2\n"},
      {"EUC-JP", '\xb0',
       "note: 1 entry line ends inside an EUC-JP character at column 199: a page then holds that character cut, "
       "which is invalid EUC-JP; line 2\n"},
      {"sjis", '\x88',
       "note: 1 entry line ends inside a Shift_JIS character at column 199: a page then holds that character cut, "
       "which is invalid Shift_JIS; line 2\n"},
      {"UTF-8 keys, by hand", '\xe4',
       "note: 1 entry line ends inside a character at column 199: a page then holds that character cut; line 2\n"},
      {"latin1", '\xe4', ""},
  };
  for (const Case& c : cases) {
    halvok::notes::Field<194> text;
    text.fill('t');
    text[193] = c.last;
    const halvok::notes::Field<5> key = {'2', '0', '0', '0', '0'};
    Findings found;
    halvok::notes::look_at_header(found, key, utf8_field<48>("a dictionary"), utf8_field<24>(c.code),
                                  utf8_field<41>(""));
    halvok::notes::look_at_entry(found, 2, key, text, 200);
    std::string cut_note;  // the cut note alone, the long-line note and the code field's left out
    const std::string all = told(found);
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\n', at) + 1;
      const std::string line = all.substr(at, end - at);
      if (line.find("column 199: a page") != std::string::npos) cut_note += line;
      at = end;
    }
    EXPECT_EQ(cut_note, c.note) << c.code;
  }
}

// The key's five columns and the text's 194 are one run of characters: a character may begin in
// the key and end in the text, and the text alone, read without the key, would judge otherwise.
TEST(Notes, ACharacterMayBeginInTheKeyAndEndInTheText) {
  struct Case {
    const char* what;      // the case
    const char* code;      // the code field
    std::string key;       // the key's five bytes
    std::string text;      // the text's first bytes; the rest is `fill`
    char fill;             // the byte of the rest of the text
    std::size_t columns;   // the line's columns
    long invalid;          // lines counted as invalid UTF-8
    long cut;              // lines counted as cut at column 199
  };
  const std::vector<Case> cases = {
      {"a 3-byte character across the two", "UTF-8", "1234\xe4", "\xb8\x80", 't', 199, 0, 0},
      {"two of its bytes in the key", "UTF-8", "123\xe4\xb8", "\x80", 't', 199, 0, 0},
      {"its continuation bytes alone", "UTF-8", "12345", "\xb8\x80", 't', 199, 1, 0},
      {"its lead alone", "UTF-8", "1234\xe4", "tt", 't', 199, 1, 0},
      {"an ASCII key and a valid text", "UTF-8", "12345", "\xe4\xb8\x80", 't', 199, 0, 0},
      {"EUC-JP: a lead in the key, 195 lead bytes in all", "EUC-JP", "1234\xb0", "", '\xb0', 200, 0, 1},
      {"EUC-JP: an ASCII key, 194 lead bytes", "EUC-JP", "12345", "", '\xb0', 200, 0, 0},
      {"EUC-JP: a lead and a trail across the two", "EUC-JP", "1234\xb0", "\xec", 't', 200, 0, 0},
  };
  for (const Case& c : cases) {
    halvok::notes::Field<194> text;
    text.fill(c.fill);
    c.text.copy(text.data(), c.text.size());
    halvok::notes::Field<5> key;
    c.key.copy(key.data(), key.size());
    Findings found;
    halvok::notes::look_at_header(found, {'2', '6', '4', '0', '4'}, utf8_field<48>("a dictionary"),
                                  utf8_field<24>(c.code), utf8_field<41>(""));
    halvok::notes::look_at_entry(found, 2, key, text, c.columns);
    EXPECT_EQ(found.invalid_utf8.count, c.invalid) << c.what;
    EXPECT_EQ(found.cut_characters.count, c.cut) << c.what;
  }
}

TEST(Notes, EachKindIsToldInOneLineNamingItsFirstFiveLines) {
  halvok::notes::Field<194> text;
  text.fill('t');
  const halvok::notes::Field<5> decimal = {'2', '0', '0', '0', '0'};
  const halvok::notes::Field<5> letters = {'a', 'b', 'c', 'd', 'e'};
  halvok::notes::Field<194> cut = text;
  cut[193] = '\xe4';

  Findings nothing;
  halvok::notes::look_at_entry(nothing, 2, decimal, text, 199);
  halvok::notes::look_at_key(nothing, 2, decimal);
  EXPECT_EQ(told(nothing), "");

  Findings many;
  halvok::notes::look_at_header(many, {'2', '6', '4', '0', '4'}, utf8_field<48>("a dictionary"),
                                utf8_field<24>("UTF-8"), utf8_field<41>(""));
  many.after = {3, true};
  for (long line = 2; line <= 8; ++line) halvok::notes::look_at_entry(many, line, decimal, line == 4 ? cut : text, 200);
  halvok::notes::look_at_key(many, 9, letters);
  EXPECT_EQ(told(many),
            "note: at least 3 lines after entry line 26404 were not converted: the format holds 26404 entry lines; "
            "lines 26406, 26407, 26408, ...\n"
            "note: 7 entry lines are longer than 199 columns: the columns past 199 were not converted; lines 2, 3, 4, "
            "5, 6, ...\n"
            "note: 1 entry line ends inside a UTF-8 character at column 199: a page then holds that character cut, "
            "which is invalid UTF-8; line 4\n"
            "note: 1 key is not a decimal code with optional blanks around it; its page and index link are written "
            "all the same: key \"abcde\" on line 9\n");

  Findings at_least_one;
  at_least_one.after = {1, true};
  EXPECT_EQ(told(at_least_one),
            "note: at least 1 line after entry line 26404 was not converted: the format holds 26404 entry lines; "
            "lines 26406, ...\n");
}

// The read-me page's note from what the look at its name found: none for a regular file, a link
// leading to one included; each other kind named as a refused open names it.
TEST(Notes, TheReadMePageIsToldUnlessItIsARegularFile) {
  using records::FileKind;
  struct Case {
    const char* what;  // what the look found
    int error;         // its errno, 0 when it found a file
    FileKind kind;     // what the file is
    std::string note;  // the note; empty for none
  };
  const std::string linked = ", the read-me page that every page and the index link to";
  const std::vector<Case> cases = {
      {"a regular file", 0, FileKind::kRegular, ""},
      {"no file of that name", ENOENT, FileKind::kRegular,
       "note: this folder has no halvok_readme.htm" + linked + "; halvok-kx does not write it"},
      {"a folder", 0, FileKind::kFolder,
       "note: halvok_readme.htm" + linked + ", is not a regular file in this folder (a folder)"},
      {"a FIFO", 0, FileKind::kFifo, "note: halvok_readme.htm" + linked + ", is not a regular file in this folder (a FIFO)"},
      {"a socket", 0, FileKind::kSocket,
       "note: halvok_readme.htm" + linked + ", is not a regular file in this folder (a socket)"},
      {"a device", 0, FileKind::kDevice,
       "note: halvok_readme.htm" + linked + ", is not a regular file in this folder (a device)"},
      {"something else", 0, FileKind::kOther, "note: halvok_readme.htm" + linked + ", is not a regular file in this folder"},
      {"a look the system refused", EACCES, FileKind::kRegular,
       "note: cannot tell whether this folder has halvok_readme.htm" + linked + ": Permission denied"},
  };
  for (const Case& c : cases) {
    halvok::notes::Note note;
    const bool told = halvok::notes::read_me_note(c.error, c.kind, note);
    EXPECT_EQ(told, !c.note.empty()) << c.what;
    if (told) {
      EXPECT_EQ(note.view(), c.note) << c.what;
    }
  }
}

}  // namespace

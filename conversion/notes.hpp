// What a complete run tells of its dictionary on standard error, once every file and console line
// is out: the lines after the last entry line, the entry lines longer than the layout (and of them
// those whose last column ends inside a UTF-8 character), the keys that are no decimal code, a code
// field that names no character set a page can declare (when the pages hold bytes beyond ASCII),
// and, when the code field declares UTF-8, the entry lines whose bytes are not valid UTF-8. Each
// is told once, in one line with its count and its first lines, however many lines share it; a
// note never changes a file, a console line or the exit status. Last of all, a note when the
// folder holds no halvok_readme.htm as a regular file: the read-me page every page and the index
// link to, which the program does not write. Plain code but tell() and tell_read_me().
#pragma once

#include <cstddef>
#include <string_view>

#include "records/bytes/layout.hpp"
#include "records/system/os.hpp"

namespace halvok::notes {

using records::Field;

constexpr int kShown = 5;          // lines a note names, the first ones
constexpr int kEntryLines = 26404; // entry lines the format holds
constexpr std::size_t kColumns = 199;  // columns of an entry line the format reads: a key of 5, a text of 194

/// Lines of the dictionary that share one thing to tell: how many, and the first kShown.
struct Lines {
  long count = 0;             // lines found
  long first[kShown] = {};    // the line numbers of the first kShown, the header being line 1
  /// Counts line `line`, keeping its number when it is among the first kShown.
  void add(long line);
};

/// How a character set's characters are made of bytes, as far as a character cut at the last column shows.
enum class CharacterBytes : unsigned char {
  kUtf8,      // UTF-8
  kEucJp,     // EUC-JP: a lead of 0xA1-0xFE or 0x8E and one more byte, 0x8F and two more
  kShiftJis,  // Shift_JIS: a lead of 0x81-0x9F or 0xE0-0xFC and one more byte
  kGb18030,   // GBK and gb18030: a lead of 0x81-0xFE and one more byte, or three more when the next is a digit
  kTwoByte,   // EUC-KR and Big5: a lead of 0x81-0xFE and one more byte
  kOneByte,   // one byte a character: nothing is ever cut
};

/// What the reading phase found to tell.
struct Findings {
  records::LinesLeft after = {0, false};  // lines after the last entry line
  Lines long_lines;                       // entry lines longer than kColumns
  Lines cut_characters;                   // of them, those whose column kColumns ends inside a character
  Lines odd_keys;                         // the first line of each key that is no decimal code
  Field<5> keys[kShown] = {};             // the first kShown of those keys
  Field<24> code = {};                    // the header's code field
  bool undeclared = false;                // the code field names no character set a page can declare
  bool utf8 = false;                      // the code field declares UTF-8
  std::string_view charset;               // the character set the code field declares; empty for none
  CharacterBytes bytes = CharacterBytes::kUtf8;  // how that set's characters are made of bytes (UTF-8's for none)
  long beyond_ascii = 0;                  // undeclared: the first line holding a byte beyond ASCII, 0 for none
  Lines invalid_utf8;                     // utf8: the entry lines whose columns read are not valid UTF-8
};

/// Whether `key` is a decimal code: digits, with blanks before or after them and none between.
bool decimal_key(std::string_view key);

/// Whether `columns` are UTF-8 throughout: no overlong form, surrogate, code above U+10FFFF or character cut.
bool valid_utf8(std::string_view columns);

/// Whether `columns` are UTF-8 up to a character that begins in them and runs past their end.
bool ends_inside_utf8_character(std::string_view columns);

/// Whether a character that begins in `columns`, read as `bytes` says, runs past their end.
bool ends_inside_character(std::string_view columns, CharacterBytes bytes);

/// How the characters of the character set named `charset` (an encoding's name) are made of bytes.
CharacterBytes bytes_of(std::string_view charset);

/// Takes the header's fields: what the code field declares, and whether line 1 holds a byte beyond ASCII.
void look_at_header(Findings& found, const Field<5>& entries, const Field<48>& name, const Field<24>& code,
                    const Field<41>& conv);

/// Counts entry line `line`, whose first kColumns columns are `key` and `text`, when its `columns` are more, and when
/// its bytes are not what the code field declares.
void look_at_entry(Findings& found, long line, const Field<5>& key, const Field<194>& text, std::size_t columns);

/// Counts `key`, first found on line `line`, when it is no decimal code; once for each key.
void look_at_key(Findings& found, long line, const Field<5>& key);

/// One note's text, its line end excluded.
struct Note {
  char data[640];       // the text; key bytes as they are
  std::size_t size;     // bytes of `data`
  std::string_view view() const { return {data, size}; }
};

constexpr int kKinds = 6;  // notes there can be: lines after, long lines, cut characters, keys, code field, UTF-8

/// The notes of `found` in the order they are told; returns how many there are.
int notes_of(const Findings& found, Note (&notes)[kKinds]);

/// Tells each note of `found` on standard error, control bytes of keys shown as escapes.
void tell(const Findings& found);

constexpr std::string_view kReadMe = "halvok_readme.htm";  // the read-me page every page and the index link to

/// The note of the read-me page as the folder has it: `error` the errno of the look at its name (ENOENT: none there),
/// else 0 and `kind` what it is. False, no note, for a regular file.
bool read_me_note(int error, records::FileKind kind, Note& note);

/// Looks at the folder's halvok_readme.htm (one call on POSIX) and tells its note on standard error, if any.
void tell_read_me();

}  // namespace halvok::notes

#include "conversion/notes.hpp"

#include <cerrno>

#include "conversion/encoding.hpp"
#include "conversion/scan.hpp"
#include "records/folder.hpp"
#include "records/bytes/line.hpp"
#include "records/records.hpp"

namespace halvok::notes {

namespace {

// A note's text as it is put together; what does not fit is dropped (no note comes near).
struct NoteText {
  Note& note;  // the text put together
  void add(std::string_view part) {
    const std::size_t room = sizeof note.data - note.size;
    const std::size_t taken = part.size() < room ? part.size() : room;
    part.copy(note.data + note.size, taken);
    note.size += taken;
  }
  void add_number(long long value) {
    char digits[records::kIntegerWidth];
    add({digits, records::format_integer(value, digits)});
  }
  // "1 line" or "2 lines": the count and the word, plural unless the count is 1.
  void add_count(long long count, std::string_view word) {
    add_number(count);
    add(" ");
    add(word);
    if (count != 1) add("s");
  }
  // "; line 7" or "; lines 7, 9, 12, ..." (the dots when more lines share it than are named).
  void add_lines(const Lines& lines, bool more) {
    add(lines.count == 1 && !more ? "; line " : "; lines ");
    for (long k = 0; k < lines.count && k < kShown; ++k) {
      if (k > 0) add(", ");
      add_number(lines.first[k]);
    }
    if (more || lines.count > kShown) add(", ...");
  }
};

// The text less its leading and trailing blanks.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return text.substr(text.size());
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <std::size_t N>
std::string_view view(const Field<N>& value) {
  return {value.data(), N};
}

// "note: N entry lines" with the verb for one (`one`) or for more (`many`), then `rest` and the
// lines.
void entry_lines_note(Note& note, const Lines& lines, std::string_view one, std::string_view many,
                      std::string_view rest) {
  NoteText text{note};
  note.size = 0;
  text.add("note: ");
  text.add_count(lines.count, "entry line");
  text.add(lines.count == 1 ? one : many);
  text.add(rest);
  text.add_lines(lines, false);
}

}  // namespace

void Lines::add(long line) {
  if (count < kShown) first[count] = line;
  ++count;
}

bool decimal_key(std::string_view key) {
  const std::size_t first = key.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t end = key.find_last_not_of(' ') + 1;
  for (std::size_t k = first; k < end; ++k) {
    if (key[k] < '0' || key[k] > '9') return false;
  }
  return true;
}

bool valid_utf8(std::string_view columns) { return scan::utf8(columns) == scan::Utf8::kValid; }

bool ends_inside_utf8_character(std::string_view columns) { return scan::utf8(columns) == scan::Utf8::kCut; }

// A character's lead is looked at where a character begins; the ASCII bytes between them, each a
// character of its own, are passed over 8 a step.
bool ends_inside_character(std::string_view columns, CharacterBytes bytes) {
  if (bytes == CharacterBytes::kUtf8) return ends_inside_utf8_character(columns);
  if (bytes == CharacterBytes::kOneByte) return false;
  for (std::size_t k = scan::next_beyond_ascii(columns, 0); k < columns.size();
       k = scan::next_beyond_ascii(columns, k)) {
    const auto lead = static_cast<unsigned char>(columns[k]);
    std::size_t length = 1;
    switch (bytes) {
      case CharacterBytes::kEucJp:
        length = lead == 0x8f ? 3 : lead == 0x8e || (lead >= 0xa1 && lead <= 0xfe) ? 2 : 1;
        break;
      case CharacterBytes::kShiftJis:
        length = (lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc) ? 2 : 1;
        break;
      case CharacterBytes::kGb18030:
        if (lead >= 0x81 && lead <= 0xfe) {
          const bool digit = k + 1 < columns.size() && columns[k + 1] >= '0' && columns[k + 1] <= '9';
          length = digit ? 4 : 2;
        }
        break;
      case CharacterBytes::kTwoByte:
        length = lead >= 0x81 && lead <= 0xfe ? 2 : 1;
        break;
      case CharacterBytes::kUtf8:
      case CharacterBytes::kOneByte:
        break;
    }
    if (length > columns.size() - k) return true;
    k += length;
  }
  return false;
}

CharacterBytes bytes_of(std::string_view charset) {
  if (charset == "EUC-JP") return CharacterBytes::kEucJp;
  if (charset == "Shift_JIS") return CharacterBytes::kShiftJis;
  if (charset == "GBK" || charset == "gb18030") return CharacterBytes::kGb18030;
  if (charset == "EUC-KR" || charset == "Big5") return CharacterBytes::kTwoByte;
  if (charset.empty() || charset == "UTF-8") return CharacterBytes::kUtf8;
  return CharacterBytes::kOneByte;
}

void look_at_header(Findings& found, const Field<5>& entries, const Field<48>& name, const Field<24>& code,
                    const Field<41>& conv) {
  found.code = code;
  const std::string_view label = trimmed(view(code));
  found.undeclared = !encoding::declarable(label);
  found.utf8 = encoding::named_by(label) == "UTF-8";
  // A character cut at the last column is looked for by the declared set's own rules; where the
  // code field declares none, by UTF-8's, the set a page's bytes are most often in.
  found.charset = found.undeclared ? std::string_view() : encoding::named_by(label);
  found.bytes = bytes_of(found.charset);
  if (found.undeclared && (scan::beyond_ascii(view(entries)) || scan::beyond_ascii(view(name)) ||
                           scan::beyond_ascii(view(code)) || scan::beyond_ascii(view(conv)))) {
    found.beyond_ascii = 1;
  }
}

// A character cut at column 199 of a longer line is told by a note of its own, not as invalid UTF-8.
void look_at_entry(Findings& found, long line, const Field<5>& key, const Field<194>& text, std::size_t columns) {
  if (found.undeclared && found.beyond_ascii == 0 &&
      (scan::beyond_ascii(view(key)) || scan::beyond_ascii(view(text)))) {
    found.beyond_ascii = line;
  }
  if (columns <= kColumns && !found.utf8) return;
  // A key of ASCII bytes alone, as a decimal one is, ends where a character ends, in UTF-8 as in every set whose
  // characters take more bytes than one: the text then tells by itself what the columns tell, and only a key with
  // other bytes is copied out with it into one run.
  static_assert(sizeof key + sizeof text == scan::kLineColumns && sizeof text == scan::kTextColumns);
  char read[kColumns];
  std::string_view all = view(text);
  if (scan::beyond_ascii(view(key))) {
    view(key).copy(read, key.size());
    view(text).copy(read + key.size(), text.size());
    all = std::string_view(read, sizeof read);
  }
  // One look at the columns tells both what UTF-8 makes of them and whether a character is cut at the last: a code
  // field that declares UTF-8 has its characters found by UTF-8's rules, so `kind` is had wherever it counts.
  scan::Utf8 kind = scan::Utf8::kValid;
  if (found.bytes == CharacterBytes::kUtf8) {
    kind = all.size() == scan::kTextColumns ? scan::utf8_of_text(all.data()) : scan::utf8_of_line(all.data());
  }
  const bool cut = columns > kColumns && (found.bytes == CharacterBytes::kUtf8 ? kind == scan::Utf8::kCut
                                                                                : ends_inside_character(all, found.bytes));
  if (found.utf8 && !cut && kind != scan::Utf8::kValid) found.invalid_utf8.add(line);
  if (columns <= kColumns) return;
  found.long_lines.add(line);
  if (cut) found.cut_characters.add(line);
}

void look_at_key(Findings& found, long line, const Field<5>& key) {
  if (decimal_key({key.data(), key.size()})) return;
  if (found.odd_keys.count < kShown) found.keys[found.odd_keys.count] = key;
  found.odd_keys.add(line);
}

int notes_of(const Findings& found, Note (&notes)[kKinds]) {
  int count = 0;
  if (found.after.lines > 0) {
    NoteText text{notes[count++]};
    text.note.size = 0;
    text.add(found.after.at_least ? "note: at least " : "note: ");
    text.add_count(found.after.lines, "line");
    text.add(found.after.lines == 1 ? " after entry line 26404 was not converted" : " after entry line 26404 were not converted");
    text.add(": the format holds 26404 entry lines");
    Lines after;
    for (long k = 0; k < found.after.lines && k < kShown; ++k) after.add(kEntryLines + 2 + k);
    after.count = found.after.lines;
    text.add_lines(after, found.after.at_least);
  }
  if (found.long_lines.count > 0) {
    entry_lines_note(notes[count++], found.long_lines, " is", " are",
                     " longer than 199 columns: the columns past 199 were not converted");
  }
  if (found.cut_characters.count > 0) {
    // The character set named as the code field declares it, or none where it declares none.
    char rest[160];
    std::size_t size = 0;
    const std::string_view charset = found.charset;
    const bool an = !charset.empty() && (charset[0] == 'E' || charset[0] == 'e');
    for (const std::string_view part :
         {charset.empty() ? std::string_view(" inside a character") : std::string_view(an ? " inside an " : " inside a "),
          charset, std::string_view(charset.empty() ? "" : " character"),
          std::string_view(" at column 199: a page then holds that character cut"),
          std::string_view(charset.empty() ? "" : ", which is invalid "), charset}) {
      size += part.copy(rest + size, sizeof rest - size);
    }
    entry_lines_note(notes[count++], found.cut_characters, " ends", " end", {rest, size});
  }
  if (found.odd_keys.count > 0) {
    NoteText text{notes[count++]};
    text.note.size = 0;
    text.add("note: ");
    text.add_count(found.odd_keys.count, "key");
    text.add(found.odd_keys.count == 1
                 ? " is not a decimal code with optional blanks around it; its page and index link are written all "
                   "the same"
                 : " are not a decimal code with optional blanks around it; their pages and index links are written "
                   "all the same");
    for (long k = 0; k < found.odd_keys.count && k < kShown; ++k) {
      text.add(k == 0 ? ": key \"" : ", key \"");
      text.add({found.keys[k].data(), found.keys[k].size()});
      text.add("\" on line ");
      text.add_number(found.odd_keys.first[k]);
    }
    if (found.odd_keys.count > kShown) text.add(", ...");
  }
  if (found.undeclared && found.beyond_ascii > 0) {
    NoteText text{notes[count++]};
    text.note.size = 0;
    const std::string_view label = trimmed(view(found.code));
    if (label.empty()) {
      text.add("note: the code field (line 1, columns 57-80) is blank, so the pages declare no character set");
    } else {
      text.add("note: the code field (line 1, columns 57-80), \"");
      text.add(label);
      text.add("\", names no character set a page can declare, so the pages declare none");
    }
    text.add(" and a browser reads their bytes beyond ASCII (first on line ");
    text.add_number(found.beyond_ascii);
    text.add(") in what the web server says or in its own guess; put a label such as UTF-8 or EUC-JP there alone");
  }
  if (found.invalid_utf8.count > 0) {
    entry_lines_note(notes[count++], found.invalid_utf8, " holds", " hold",
                     " bytes that are not valid UTF-8, the character set the code field declares: a browser shows "
                     "them as replacement characters");
  }
  return count;
}

void tell(const Findings& found) {
  Note notes[kKinds];
  const int count = notes_of(found, notes);
  for (int k = 0; k < count; ++k) records::note({notes[k].view()});
}

bool read_me_note(int error, records::FileKind kind, Note& note) {
  using records::FileKind;
  constexpr std::string_view kLinked = ", the read-me page that every page and the index link to";
  NoteText text{note};
  note.size = 0;
  if (error == ENOENT) {
    text.add("note: this folder has no ");
    text.add(kReadMe);
    text.add(kLinked);
    text.add("; halvok-kx does not write it");
    return true;
  }
  if (error != 0) {
    text.add("note: cannot tell whether this folder has ");
    text.add(kReadMe);
    text.add(kLinked);
    text.add(": ");
    text.add(records::os.message(error));
    return true;
  }
  if (kind == FileKind::kRegular) return false;
  text.add("note: ");
  text.add(kReadMe);
  text.add(kLinked);
  text.add(", is not a regular file in this folder");
  switch (kind) {
    case FileKind::kFolder: text.add(" (a folder)"); break;
    case FileKind::kFifo: text.add(" (a FIFO)"); break;
    case FileKind::kSocket: text.add(" (a socket)"); break;
    case FileKind::kDevice: text.add(" (a device)"); break;
    case FileKind::kTerminal: text.add(" (a terminal)"); break;
    case FileKind::kRegular:
    case FileKind::kOther: break;
  }
  return true;
}

void tell_read_me() {
  records::FileKind kind = records::FileKind::kRegular;
  const int error = records::kind_of_name(kReadMe, kind);
  Note note;
  if (read_me_note(error, kind, note)) records::note({note.view()});
}

}  // namespace halvok::notes

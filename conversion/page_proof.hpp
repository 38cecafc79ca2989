// A page proved whole, one line at a time as a look reads it. Invariant: a proof holds only when
// every line of the file is one the program writes for the page's key, in the order it writes
// them and at its width: the header line of either form, the title line of the key, one entry
// line or more ("<br>" and an entry text of 194 bytes), the back link, the statistics line (151
// bytes, the header's fields between its texts; a header that declares a character set declares
// the one its code field names), the read-me line, the page end, and nothing after it. Any other
// line, a line missing, repeated where the program writes it once, or out of its place, and the
// page is not proved: a page that a hand edited is kept.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/bytes/layout.hpp"

namespace halvok {

/// The proof of one page under way.
struct PageProof {
  /// The line due next.
  enum class Due : unsigned char {
    kHeader,            // the header line
    kTitle,             // the title line of the key
    kEntry,             // the first entry line
    kEntryOrBackLink,   // another entry line, or the back link
    kStatistics,        // the statistics line
    kReadMe,            // the read-me line
    kPageEnd,           // the page end line
    kNothing,           // no line: the page is whole
    kDisproved,         // a line that is not due came: no page
  };
  records::Field<5> key;        // the key the page's name begins with
  Due due;                      // the line due next
  char label[24];               // the character set the header declared
  std::size_t label_size;       // bytes of `label`: 0 for the plain header
  /// Takes the next line of the file, its line end left out; false once the page is disproved.
  bool take(std::string_view line);
  /// Whether every line came, in order, and nothing after the page end.
  bool whole() const { return due == Due::kNothing; }
};

/// A proof of the page of `key`, no line taken yet.
PageProof begin_proof(const records::Field<5>& key);

/// PageProof::take for a look (records::TakeLine): `proof` is the PageProof.
bool take_page_line(void* proof, std::string_view line);

}  // namespace halvok

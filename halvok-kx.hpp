// The conversion: reads the dictionary "halvok-kx.txt" into fixed tables, then writes
// one page per key, the index "cindex.html" and a progress line per entry. It never
// looks at a failure: every failed open, read, write or cut ends the run inside the
// record layer, with a diagnostic and a failure status.
#pragma once

#include "records/records.hpp"

namespace halvok {

using records::Field;

constexpr int kEntries = 26404;  // entry lines read, whatever the header says

/// The dictionary's header line, repeated in every statistics line.
struct Header {
  Field<5> entries;  // the entry count, as text
  Field<48> name;    // the dictionary's name
  Field<24> code;    // its character code
  Field<41> conv;    // how it was converted
};

/// Entry keys and entry texts, indexed from 1 in file order (char is a keyword, hence char_).
extern Field<5> char_[kEntries + 1];
extern Field<194> halvok[kEntries + 1];

/// The lines of the pages, the index and the scratch name file, each on `unit`.
void write_page_header(int unit);
void write_title(int unit, const Field<5>& key);
void write_entry(int unit, const Field<194>& text);
void write_back_link(int unit);
void write_statistics(int unit, const Header& header);
void write_read_me(int unit);
void write_page_end(int unit);
void write_index_header(int unit);
void write_index_link(int unit, const Field<5>& key);
void write_index_end(int unit);
void write_scratch_name(int unit, const Field<5>& key);

/// Reads the header and the 26404 entry lines from unit 1; a short file ends the run.
void read_dictionary(Header& header);

/// Writes the index, one page per key in order of first appearance, and the progress lines.
void write_site(const Header& header);

/// The main sequence: start the layer, read, write; returns the exit status 0.
int run();

}  // namespace halvok

// The lines of the pages, the index and the scratch name file, each written on a unit:
// the conversion's own, and what its tests check against the format's texts.
#pragma once

#include <string_view>

#include "records/bytes/layout.hpp"

namespace halvok {

using records::Field;

/// The dictionary's header line, repeated in every statistics line.
struct Header {
  Field<5> entries;  // the entry count, as text
  Field<48> name;    // the dictionary's name
  Field<24> code;    // its character code
  Field<41> conv;    // how it was converted
};

/// Each writes one line on `unit`; a failed write ends the run in the record layer (the progress line tells the
/// `left` entries still to write). The header,
/// the same on the pages and the index, declares the character set that `code` names, when it
/// names one a page can declare; the index link's target is the key with every byte but
/// letters, digits and "-._~" as %XX; the character reference of the title and the index link
/// is the key less its surrounding blanks.
void write_header(int unit, const Header& header);
void write_title(int unit, const Field<5>& key);
void write_entry(int unit, const Field<194>& text);
void write_back_link(int unit);
void write_statistics(int unit, const Header& header);
void write_read_me(int unit);
void write_page_end(int unit);
/// The statistics, read-me and page end lines, as the three writers above write them one after another.
void write_page_tail(int unit, const Header& header);
void write_index_link(int unit, const Field<5>& key);
void write_index_end(int unit);
void write_scratch_name(int unit, const Field<5>& key);
void write_progress(int unit, long long left);

/// Each tells whether `line`, its line end left out, is that line as its writer above writes it: the header of
/// either form, the title of `key`, an entry line of any text, the back link, the statistics line of any header
/// (its code field into `code`), the read-me line, the page end.
bool is_header_line(std::string_view line);
bool is_title_line(std::string_view line, const Field<5>& key);
bool is_entry_line(std::string_view line);
bool is_back_link_line(std::string_view line);
bool is_statistics_line(std::string_view line, std::string_view& code);
bool is_read_me_line(std::string_view line);
bool is_page_end_line(std::string_view line);

/// The character set a header line that is_header_line takes declares; empty for the plain form.
std::string_view declared_label(std::string_view line);

/// The text less its leading and trailing blanks.
std::string_view trimmed(std::string_view text);

}  // namespace halvok

/*
 * Runs a page's lines through a state machine: each line is tested only against what `due` allows
 * and a match picks the next state, so one pass suffices and only the header's label is kept.
 */
#include "conversion/page_proof.hpp"

#include "conversion/halvok-kx-lines.hpp"

namespace halvok {

PageProof begin_proof(const records::Field<5>& key) { return {key, PageProof::Due::kHeader, {}, 0}; }

bool PageProof::take(std::string_view line) {
  // Disproof stands unless a test below matches.
  Due after = Due::kDisproved;
  switch (due) {
    case Due::kHeader:
      if (is_header_line(line)) {
        const std::string_view declared = declared_label(line);
        label_size = declared.copy(label, sizeof label);
        after = Due::kTitle;
      }
      break;
    case Due::kTitle:
      if (is_title_line(line, key)) after = Due::kEntry;
      break;
    case Due::kEntry:
      if (is_entry_line(line)) after = Due::kEntryOrBackLink;
      break;
    case Due::kEntryOrBackLink:
      if (is_entry_line(line)) after = Due::kEntryOrBackLink;
      if (is_back_link_line(line)) after = Due::kStatistics;
      break;
    case Due::kStatistics: {
      std::string_view code;
      // The code field is seen only here, so the header's label waits until now; with label_size 0
      // any code passes.
      if (is_statistics_line(line, code) &&
          (label_size == 0 || trimmed(code) == std::string_view(label, label_size))) {
        after = Due::kReadMe;
      }
      break;
    }
    case Due::kReadMe:
      if (is_read_me_line(line)) after = Due::kPageEnd;
      break;
    case Due::kPageEnd:
      if (is_page_end_line(line)) after = Due::kNothing;
      break;
    // A line after the page end turns kNothing into kDisproved, which no later line undoes.
    case Due::kNothing:
    case Due::kDisproved:
      break;
  }
  due = after;
  return due != Due::kDisproved;
}

bool take_page_line(void* proof, std::string_view line) { return static_cast<PageProof*>(proof)->take(line); }

}  // namespace halvok

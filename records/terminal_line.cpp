/*
 * Joins what the run knows of standard error to the shared line flags, to tell whether a line end
 * is owed.
 */
#include "records/terminal_line.hpp"

#include "records/bytes/line.hpp"
#include "records/state.hpp"

namespace records {

bool error_on_terminal() { return run_state.standard_error.known && run_state.standard_error.terminal; }

void note_key_typed() {
  if (error_on_terminal()) terminal_line.key_echoed = 1;
}

std::string_view line_end_due() {
  // Asking clears neither flag, so the answer repeats until note_line_end_given().
  if (!error_on_terminal() || (terminal_line.open == 0 && terminal_line.key_echoed == 0)) return {};
  return kLineEnd;
}

void note_line_end_given() {
  terminal_line.open = 0;
  terminal_line.key_echoed = 0;
}

}  // namespace records

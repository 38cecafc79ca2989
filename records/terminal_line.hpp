// The last line of the terminal standard error is on. Invariant: what the layer says on standard
// error (a notice, a diagnostic, a note) begins at the start of a line there; a line end comes
// first exactly when that terminal's last line is unfinished. It is unfinished when the terminal
// took only part of a line the layer wrote to it (on standard error, or on standard output when
// both are that one terminal), and when an interrupt or quit key was typed at it, which echoed the
// key and dropped what it had not yet shown. When standard error is no terminal, nothing here
// changes a byte. The signal handlers read and set it too: flags alone, no allocation.
#pragma once

#include <csignal>
#include <string_view>

namespace records {

/// The terminal's last line, as the layer knows it.
struct TerminalLine {
  volatile std::sig_atomic_t open;        // a line the layer began there is not ended
  volatile std::sig_atomic_t key_echoed;  // a key typed there cut the line it showed
};
extern TerminalLine terminal_line;

/// Whether standard error is a terminal.
bool error_on_terminal();

/// Notes what the terminal standard error is on just took, the bytes `taken`: its last line ends with them or not.
void note_taken(std::string_view taken);

/// Notes that an interrupt or quit key was typed at the controlling terminal: when standard error is a terminal, it is
/// taken for that one.
void note_key_typed();

/// The line end due before the layer says something on standard error: the line end, or nothing.
std::string_view line_end_due();

/// Notes that the terminal took the line end due: its line is ended, the one a key cut too. (The layer's own lines
/// do not end a cut one: the key may have come after they were taken.)
void note_line_end_given();

}  // namespace records

// The last line of the terminal standard error is on. Invariant: what the layer says on standard
// error (a notice, a diagnostic, a note) begins at the start of a line there; a line end comes
// first exactly when that terminal's last line is unfinished. It is unfinished when the terminal
// took only part of a line the layer wrote to it (on standard error, or on standard output when
// both are that one terminal), and when an interrupt or quit key was typed at it, which echoed the
// key and dropped what it had not yet shown. When standard error is no terminal, nothing here
// changes a byte. The signal handlers read and set it too: its flags, and what a write there
// took (note_taken), are the seam's (records/system/signals.hpp); whether standard error is a
// terminal, and so what the flags mean for what the layer says, is the run's.
#pragma once

#include <string_view>

#include "records/system/signals.hpp"

namespace records {

/// Whether standard error is a terminal.
bool error_on_terminal();

/// Notes that an interrupt or quit key was typed at the controlling terminal: when standard error is a terminal, it is
/// taken for that one.
void note_key_typed();

/// The line end due before the layer says something on standard error: the line end, or nothing.
std::string_view line_end_due();

/// Notes that the terminal took the line end due: its line is ended, the one a key cut too. (The layer's own lines
/// do not end a cut one: the key may have come after they were taken.)
void note_line_end_given();

}  // namespace records

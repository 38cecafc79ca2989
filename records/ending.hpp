// The way out of a run, and the signals that lead to it. A signal that ends a process
// unless caught is only recorded when it arrives; the layer acts on it at its next line
// boundary or between two tries of an interrupted call, where every buffer is whole. Every
// end but a normal one passes through end_run: the notice or diagnostic on standard error,
// every unit closed (each written file cut where its writing stopped), then the exit status;
// on a terminal, the notice or diagnostic begins a line of its own (records/terminal_line.hpp).
#pragma once

#include <string_view>

#include "records/system/signals.hpp"

namespace records {

/// Catches the signals (a request ignored when the program started stays ignored), makes
/// act_on_signal() end the run with the notice of one that arrived, turns a closed pipe and the
/// file-size limit into failed writes, and guards an exit nothing expected.
void prepare_way_out();

/// Writes `said` to standard error, closes every unit and ends the process with `status`.
[[noreturn]] void end_run(std::string_view said, int status);

/// Writes `bytes`, whole lines, to standard error, giving up when it takes nothing for kConsoleWaitMs; on a terminal
/// whose last line is unfinished, a line end first.
void say(std::string_view bytes);

}  // namespace records

// What the seam's calls share with the signal handlers, which the way out sets (records/ending.hpp):
// the signal that arrived, whether the run is on its way out, the console write that may never
// return, and the last line of the terminal standard error is on (records/terminal_line.hpp).
// Flags alone, read and set by the handlers without allocation. A call that a signal interrupts
// acts on it through act_on_signal(), which runs the hook the way out installed.
#pragma once

#include <atomic>
#include <csignal>
#include <string_view>

#include "records/system/os.hpp"

namespace records {

constexpr int kConsoleWaitMs = 1000;  // how long the way out waits for a console or FIFO to take output

/// A console write that may never return, as a signal handler sees it while the write is under way.
struct ConsoleWrite {
  bool on_error_terminal;  // it shows on the terminal standard error is on
  bool* failed;            // the output's flag a handler sets when it ends the run inside the write: its bytes are dropped
};

/// What the files share with the signal handlers.
struct SignalWatch {
  volatile std::sig_atomic_t pending;      // a signal that arrived and was not yet acted on: its Signal + 1, 0 for none
  volatile std::sig_atomic_t dying;        // the process is on its way out: console writes wait a bounded time
  std::atomic<const ConsoleWrite*> blocked;  // the console write under way that may never return, else null
};
extern SignalWatch watch;

/// The terminal's last line, as the layer knows it.
struct TerminalLine {
  volatile std::sig_atomic_t open;        // a line the layer began there is not ended
  volatile std::sig_atomic_t key_echoed;  // a key typed there cut the line it showed
};
extern TerminalLine terminal_line;

/// Notes what the terminal standard error is on just took, the bytes `taken`: its last line ends with them or not.
void note_taken(std::string_view taken);

/// What act_on_signal() runs for the signal that arrived: the way out's end of the run.
using SignalHook = void (*)(Signal signal);

/// Makes `hook` what act_on_signal() runs (null: nothing); the hook it replaces, for a test to put back.
SignalHook set_signal_hook(SignalHook hook);

/// act_on_signal() once a signal arrived: runs the hook unless the run is already ending or no hook is set.
void run_signal_hook();

/// Runs the hook with the signal that arrived; nothing when none did, the run is already ending, or no hook is set.
/// Every line looks, so the look at the flag is all a line pays while no signal came.
inline void act_on_signal() {
  if (watch.pending != 0) run_signal_hook();
}

}  // namespace records

#include "records/ending.hpp"

#include "records/bytes/line.hpp"
#include "records/check.hpp"
#include "records/records.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/system/patience.hpp"
#include "records/system/retry.hpp"
#include "records/terminal_line.hpp"

namespace records {

namespace {

// Interrupts and the other requests wait for a line boundary; a fault cannot.
bool is_request(Signal signal) { return signal != Signal::kFloatingPoint && signal != Signal::kAbort; }

// The notice for each signal: the layer's own words for four, the system's for the others.
const char* notice_of(Signal signal) {
  switch (signal) {
    case Signal::kInterrupt: return "Interrupt";
    case Signal::kTerminate: return "Killed";
    case Signal::kFloatingPoint: return "Floating Exception";
    case Signal::kAbort: return "IOT Trap";
    default: break;
  }
  const char* description = process.description(signal);
  return description != nullptr ? description : "Killed";
}

[[noreturn]] void die_of_signal(Signal signal) {
  static char notice[128];
  std::string_view words = notice_of(signal);
  if (words.size() > sizeof notice - kLineEnd.size()) words = words.substr(0, sizeof notice - kLineEnd.size());
  words.copy(notice, words.size());
  kLineEnd.copy(notice + words.size(), kLineEnd.size());
  end_run({notice, words.size() + kLineEnd.size()}, status_after_signal(is_request(signal)));
}

// A signal sent from outside is only recorded: the process ends at its next line boundary,
// with every buffer whole. Only when the main flow sits in a console write that may never
// return does it end here: what that write took is unknown, so the console's held bytes
// are dropped; the files are whole.
// But for a write to the terminal the notice goes to, where a signal makes the write return at
// once (kSignalsEndWrites), telling what the terminal took: the process ends right after it, the
// notice on a line of its own. The first signal may have come just before the write began, which
// then waits on a terminal that takes nothing: a second one ends the process here, where the
// terminal's line stopped unknown.
void defer_signal(Signal signal) {
  const bool first = watch.pending == 0;
  watch.pending = static_cast<int>(signal) + 1;
  const ConsoleWrite* blocked = watch.blocked;
  if (blocked == nullptr || watch.dying != 0) return;
  if (blocked->on_error_terminal && kSignalsEndWrites) {
    if (first) return;
    terminal_line.open = 1;
  }
  *blocked->failed = true;
  die_of_signal(signal);
}

// A floating-point exception or an abort raised by the process itself cannot wait: returning
// would run the faulting instruction again, or let abort() end the process uncut. One sent from
// outside waits like a request; on the way out, any that waits is passed over: the run is
// already ending, and close all goes on.
void on_signal(Signal signal, bool from_outside, bool typed) {
  if (typed) note_key_typed();
  if (is_request(signal) || from_outside) {
    defer_signal(signal);
    return;
  }
  if (watch.dying != 0) {
    run_state.closing = true;  // the fault came on the way out: no second try at closing
    end_run({}, kFailureStatus);
  }
  die_of_signal(signal);
}

// An exit that did not come through the layer (a return from main, exit() elsewhere) still
// closes every unit.
void close_all_at_exit() {
  if (!close_every_unit()) end_run({}, kFailureStatus);
}

}  // namespace

void prepare_way_out() {
  set_signal_hook(die_of_signal);
  for (int k = 0; k < kSignalCount; ++k) {
    const auto signal = static_cast<Signal>(k);
    // A request ignored when the program starts (nohup, a background job) stays ignored.
    if (is_request(signal) && process.is_ignored(signal)) continue;
    process.catch_signal(signal, on_signal);
  }
  // A closed pipe on standard output, or a write past the limit on file sizes, is a failed
  // write, reported like any other.
  process.ignore_broken_pipe();
  process.ignore_size_limit();
  process.at_exit(close_all_at_exit);
}

[[noreturn]] void end_run(std::string_view said, int status) {
  watch.dying = 1;
  say(said);
  if (!run_state.closing) {
    run_state.closing = true;
    close_every_unit();
  }
  process.exit(status);
  __builtin_trap();  // not reached: exit does not return
}

namespace {

// Writes all of `bytes` to standard error; false when it gives up.
bool put_on_error(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!wait_patiently(kStandardError)) return false;
    const std::ptrdiff_t r = write_some(kStandardError, bytes.data(), bytes.size(), -1, nullptr);
    if (r < 0) return false;
    if (error_on_terminal()) note_taken(bytes.substr(0, static_cast<std::size_t>(r)));
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
  return true;
}

}  // namespace

void say(std::string_view bytes) {
  if (run_state.quiet || bytes.empty()) return;  // quiet: standard error is one of the run's files
  if (const std::string_view due = line_end_due(); !due.empty()) {
    if (!put_on_error(due)) return;
    note_line_end_given();
  }
  put_on_error(bytes);
}

}  // namespace records

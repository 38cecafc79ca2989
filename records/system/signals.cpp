/*
 * Holds the state shared with the signal handlers, and hands a pending signal to the installed
 * hook.
 */
#include "records/system/signals.hpp"

namespace records {

SignalWatch watch = {0, 0, {nullptr}};
static_assert(std::atomic<const ConsoleWrite*>::is_always_lock_free, "a signal handler reads the blocked write");

TerminalLine terminal_line = {0, 0};

namespace {

SignalHook signal_hook = nullptr;  // what act_on_signal() runs, null for nothing

}  // namespace

void note_taken(std::string_view taken) {
  // An empty write showed nothing, so the flag stays.
  if (!taken.empty()) terminal_line.open = taken.back() != '\n';
}

SignalHook set_signal_hook(SignalHook hook) {
  const SignalHook before = signal_hook;
  signal_hook = hook;
  return before;
}

void run_signal_hook() {
  // Undoes the offset that keeps 0 for none: pending 1 is Signal 0. Pending is not cleared here.
  if (watch.pending != 0 && watch.dying == 0 && signal_hook != nullptr) signal_hook(static_cast<Signal>(watch.pending - 1));
}

}  // namespace records

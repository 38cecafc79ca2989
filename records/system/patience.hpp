// How long the layer waits for a standard stream that takes nothing: a pipe or FIFO nobody reads,
// on a line said or on the way out. Invariant: a standard stream that once took nothing within
// its wait is never waited on again in this run: each later wait for it only asks whether it
// takes output now, so a reader that never comes costs the run one wait in all, not one a line.
// What the stream could not take is lost as before, and the exit status is what it was.
#pragma once

namespace records {

/// Waits at most kConsoleWaitMs for `handle` to take output; not at all for a standard stream given up; false when
/// it takes none (a standard stream is then given up).
bool wait_patiently(int handle);

/// Whether the standard stream `handle` was given up.
bool given_up(int handle);

/// Forgets the streams given up, for a run that begins again; for tests.
void forget_given_up();

}  // namespace records

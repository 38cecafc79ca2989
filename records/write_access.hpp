// Write access as a file needs it. A regular file opened for reading only is compared until a
// byte of it must change: it is opened for update then, and the step that needed it runs once
// more; in a check, the change is told instead (records/check.hpp).
// Invariant: a file is opened for writing only once a byte of it must change, and in a check
// never.
#pragma once

#include "records/bytes/file.hpp"
#include "records/check.hpp"
#include "records/state.hpp"

namespace records {

/// Opens unit `number`'s file, opened for reading only, for update at its offset; false when that fails.
bool make_writable(int number);

// Runs `step` (a flush, or the cut of a close) on the unit's file. A file opened for reading only
// is only compared until a byte of it must change (kNeedsWrite): it is then opened for update
// and `step` runs once more. So a file that needs no change needs no write access.
// When that open fails, nothing was written through the handle: the file is left as it is, and
// what the unit holds is dropped.
// In a check, the file is not opened for writing: the change is told (`verb`, or "create" for a
// file a check found missing) and the file is compared no more; or, where a run could not have
// opened it for writing, the step fails as it would in that run.
/// Runs `step` on unit `number`'s file, with write access once it needs it; 0, or the failure of `step`.
template <typename Step>
int with_write_access(int number, const char* verb, Step step) {
  int error = step();
  if (error != kNeedsWrite) return error;
  if (checking()) {
    if (tell_instead(number, verb)) return 0;
  } else if (make_writable(number)) {
    return step();
  }
  Unit& unit = run_state.units[number];
  File& file = unit.file;
  file.output.failed = true;
  file.output.drop();
  file.rewrite.begun = false;
  return error;
}

}  // namespace records

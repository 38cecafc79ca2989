// Write access as a file needs it, and a check that never writes. A regular file opened for
// reading only is compared until a byte of it must change: it is opened for update then, and
// the step that needed it runs once more. A check opens every file for reading alone, a missing
// one standing as an empty one, and tells each change a run would make instead of making it.
// Invariant: a file is opened for writing only once a byte of it must change, and in a check
// never; a check tells each file's change once, on unit 6, and compares that file no more.
#pragma once

#include <string_view>

#include "records/bytes/file.hpp"
#include "records/state.hpp"

namespace records {

/// Opens unit `number`'s file, opened for reading only, for update at its offset; false when that fails.
bool make_writable(int number);

/// Opens `path` for a check: for reading alone, never waiting on a FIFO and creating nothing; a missing file stands
/// as an empty one (`absent`). False with errno when the open fails otherwise.
bool open_for_check(File& file, const char* path, bool& absent);

/// Tells on standard output that a run would change the file `name`, as a check does; ends the run as a failed
/// write of unit 6 does.
void tell_change(const char* verb, std::string_view name);

// Runs `step` (a flush, or the cut of a close) on the unit's file. A file opened for reading only
// is only compared until a byte of it must change (kNeedsWrite): it is then opened for update
// and `step` runs once more. So a file that needs no change needs no write access.
// When that open fails, nothing was written through the handle: the file is left as it is, and
// what the unit holds is dropped.
// In a check, the file is not opened for writing: the change is told (`verb`, or "create" for a
// file a check found missing) and the file is compared no more.
/// Runs `step` on unit `number`'s file, with write access once it needs it; 0, or the failure of `step`.
template <typename Step>
int with_write_access(int number, const char* verb, Step step) {
  int error = step();
  if (error != kNeedsWrite) return error;
  Unit& unit = run_state.units[number];
  if (run_state.checking) {
    tell_change(unit.absent ? "create" : verb, unit.name_view());
    unit.file.rewrite.discard = true;
    unit.file.output.drop();
    return 0;
  }
  if (make_writable(number)) return step();
  File& file = unit.file;
  file.output.failed = true;
  file.output.drop();
  file.rewrite.begun = false;
  return error;
}

}  // namespace records

// A check: a run that writes nothing and tells what a run would change. The rest of the layer
// asks this piece what to do at the few places where a check goes another way.
// The files a check opens, and how:
//   - the dictionary, as a run opens it: for reading (a FIFO waited on for its writer);
//   - every file a run writes (the index, the scratch file, each page): for reading alone, never
//     waiting on a FIFO, creating nothing (OpenMode::kReadOrEmpty); a missing one opens as the
//     seam's empty handle, which reads as empty, and stands as an empty file;
//   - the dictionary's hold byte, locked shared, which a run's exclusive lock excludes;
//   - the folder's listing, for the stale pages, as a run lists it.
//   - each of those files, and with --prune each stale page, is asked about, never opened for it:
//     whether the system would let a run write it, create it (a missing one: the folder is asked)
//     or remove it (OsCalls::may_write: an access test on POSIX, an open closed at once on
//     Windows), once as it is opened (as it is found, for a stale page).
// Each file is compared with what a run would write to it. At the first byte a run would change,
// the check tells the file's change instead of making it: "create" (a missing file), "write" or
// "cut" in a column of 7, then the name, on unit 6; the file is compared no more. A quiet check
// (check_only(true)) counts each change as it would tell it and writes no line: its answer is its
// exit status alone. Where the system would refuse the run that change (a read-only page of another
// user, a read-only mount, a folder that may not be written, a page another program holds), the
// check ends as that run would, at the same line, with its diagnostic and status 2: a check never
// answers 1 where a run fails.
// A file a run would give the unit's spelling (records/spelling.hpp) is told "rename" as it opens,
// and compared no more either.
// Invariant: in a check no byte reaches a file, and nothing is created, cut or removed; each file a
// run would change is told exactly once, and the changes counted are the lines told (or, in a
// quiet check, the lines it would tell); a change is told only where the system would let a run
// make it.
#pragma once

#include <string_view>

#include "records/bytes/file.hpp"
#include "records/bytes/held_line.hpp"

namespace records {

/// What the check keeps: whether one runs, and what it told.
struct CheckState {
  bool on = false;     // this run is a check (check_only())
  bool quiet = false;  // a check that writes none of its lines on unit 6 (check_only(true))
  int changes = 0;     // files told: a run would change them
};
extern CheckState check_state;

/// The verb of a file a run would rename to the spelling the run gives it.
inline constexpr char kRenameVerb[] = "rename";

/// Whether this run is a check.
inline bool checking() { return check_state.on; }

/// Opens `path` as a check does: for reading alone, never waiting, creating nothing; a missing file opens as the
/// seam's empty handle (`absent`). False with errno when the open fails otherwise.
bool open_for_check(File& file, const char* path, bool& absent);

/// In a check, tells the change a run would make to unit `number`'s file (`verb`, or "create" for a file found
/// missing), drops what the unit holds and compares the file no more; false, doing nothing, when no check runs or a
/// run could not write the file (the unit's `other_error`: the run's failure follows). Ends the run as a failed write
/// of unit 6 does.
bool tell_instead(int number, const char* verb);

/// In a check, the errno a run would meet writing the file `path` (creating it when `absent`), asked of the system
/// without opening it for writing; 0 when it would meet none, or when no check runs.
int run_write_refusal(const char* path, bool absent);

/// The change a run would make to the file open on `handle` by handing on `held`, which the system does not hold:
/// "create" for a file found missing, "cut" when the file holds the line and more, else "write".
const char* change_for_held_line(int handle, const HeldLine& held);

/// Counts the change a run would make to the file `name` and tells it as tell_check_line() does.
void tell_change(const char* verb, std::string_view name);

/// The exit status after a signal: kInterruptStatus for a request (an interrupt, a termination), but in a check, whose
/// 1 means "changes", kFailureStatus; kFailureStatus for a fault.
int status_after_signal(bool request);

/// Forgets the check and its count, as a run begins again from nothing; for tests.
void forget_check();

}  // namespace records

// Disconnecting a unit, its written file cut where its writing stopped and a small file's
// handle kept for its next open; closing one unit, the named files, or every unit as a run ends.
#include "records/records.hpp"

#include <cerrno>
#include <cstdint>

#include "records/bytes/file.hpp"
#include "records/check.hpp"
#include "records/connection.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/kept_file.hpp"
#include "records/sizes.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/units.hpp"
#include "records/write_access.hpp"

namespace records {

namespace {

// Whether no unit but `number` is connected to its file.
bool alone_on(int number) {
  const FileId id = run_state.units[number].id;
  for (int other = run_state.named_units.next(0); other < kUnitCount; other = run_state.named_units.next(other + 1)) {
    if (other != number && run_state.units[other].connected_to(id)) return false;
  }
  return true;
}

// Closes the kept handle, if any, its held line handed on first or, in a check, its change told;
// false with `failure` filled when either fails.
bool close_kept_handle(Failure& failure) {
  if (run_state.kept.handle < 0) return true;  // none kept: nothing to hand on or close
  const KeptClosing closing = take_out_kept_handle();
  if (closing.change != nullptr) tell_change(closing.change, closing.name);
  return close_taken_handle(closing, failure);
}

}  // namespace

// Flushes, cuts and disconnects a unit; false with `failure` filled when something failed.
bool disconnect(int number, Failure& failure) {
  Unit& unit = run_state.units[number];
  File& file = unit.file;
  if (!unit.connected()) return true;
  bool ok = true;
  // A small file written whole again (the scratch file, once per page) is held back while no
  // other connection reads it: only its last content reaches the system.
  const bool held = unit.named && unit.writing && file.output.wrote && alone_on(number) && hold_back(number);
  if (int error = held ? 0 : with_write_access(number, "write", [&file] { return file.finish_output(); }); error != 0) {
    failure = flush_failure(number, "close", error);
    if (error == ETIMEDOUT) {
      failure.cause = unit.named ? "the file took no output; gave up" : "the console took no output; gave up";
    }
    ok = false;
  }
  // A file is cut where its writing stopped; a file nothing was written to is left as it is.
  if (unit.writing && file.output.wrote) {
    std::int64_t size_left = -1;
    if (int error = with_write_access(number, "cut", [&file, &size_left] { return file.cut(size_left); }); error != 0) {
      if (ok) failure = flush_failure(number, "close", error);  // a write that failed first is the failure to report
      ok = false;
    } else if (unit.named && size_left >= 0) {
      remember_size(number, size_left);
    }
  }
  if (ok && unit.named && (file.rewrite.origin == Origin::kLeftByRun || file.channel.held.pending)) {
    // The file was left by this run once already, or its line is held back: it is likely opened again soon.
    Failure earlier;
    if (!close_kept_handle(earlier)) {
      failure = earlier;
      ok = false;
    }
    keep_handle(number);
  } else if (int error = file.close(); error != 0 && ok) {
    // The unit as it stood once its lines were out: the close changed nothing of it but its handle.
    failure = failure_on_closed(number, "close", os.message(error));
    ok = false;
  }
  unit.named = false;
  unit.absent = false;
  run_state.named_units.remove(number);
  return ok;
}

bool close_every_unit() {
  if (run_state.closed_all) return true;
  run_state.closed_all = true;
  run_state.current.kind = Transfer::kNone;
  bool ok = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (int number = 0; number < kUnitCount; ++number) {
      if (!run_state.units[number].connected() || run_state.units[number].named != (pass == 0)) continue;
      Failure failure;
      if (!disconnect(number, failure)) {
        say(describe(failure));
        ok = false;
      }
    }
    Failure failure;
    if (pass == 0 && !close_kept_handle(failure)) {
      say(describe(failure));
      ok = false;
    }
  }
  return ok;
}

void close(int number) {
  act_on_signal();
  if (number < 0 || number >= kUnitCount) return;
  Failure failure;
  if (!disconnect(number, failure)) die(failure);
}

void close_files() {
  const UnitSet& named = run_state.named_units;
  for (int number = named.next(0); number < kUnitCount; number = named.next(number + 1)) {
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  Failure failure;
  if (!close_kept_handle(failure)) die(failure);
}

void finish() {
  if (!close_every_unit()) end_run({}, kFailureStatus);
}

}  // namespace records

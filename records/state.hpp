// The record layer's mutable state, all of it in one struct, but what the signal handlers share
// (records/ending.hpp, records/terminal_line.hpp) and the table of the files written
// (records/written.cpp, whose count the state keeps): the unit table, the remembered sizes, the
// kept handle, the files written, the standard streams' identities and the transfer under way.
// One instance lasts the run; a test may begin again from nothing, standard output as closed or
// open as the process began.
#pragma once

#include "records/diagnostic.hpp"
#include "records/kept_file.hpp"
#include "records/sizes.hpp"
#include "records/units.hpp"
#include "records/written.hpp"

namespace records {

/// Which file a standard stream is, when the system told.
struct StreamId {
  bool known;     // the system told
  bool regular;   // it is a regular file
  bool terminal;  // it is a terminal
  FileId id;      // which file it is
};

/// The names a standard stream has in the working folder, when it is a file there.
struct StreamNames {
  char bytes[4 * (kNameMax + 1)];  // each name followed by a NUL
  std::size_t size;                // bytes of `bytes` used
  /// Whether `name` is one of them.
  bool has(std::string_view name) const;
};

struct RunState {
  Unit units[kUnitCount];     // the unit table
  UnitSet named_units;        // every unit connected to a named file is in it (it may hold some that no longer are)
  RememberedSizes sizes;      // the sizes the run left its files at
  UnitSet holding;            // the units that hold back a small file they write whole (hold_small_writes)
  KeptHandle kept;            // the handle kept open for the next open of a file left by the run
  WrittenFiles written;       // the files the run wrote, and the units that must reach files of their own
  StreamId standard_output;   // no file of the run may be standard output
  StreamId standard_error;    // nor standard error
  Transfer current;           // the transfer under way, for the diagnostic
  bool started;               // start() has run
  bool closed_output;         // standard output was closed as the process began (a new beginning keeps it)
  bool closed_all;            // every unit was closed once: the end of the run has begun
  bool closing;               // the way out has begun to close the units: it never begins twice
  bool quiet;                 // standard error is one of the run's files: no diagnostic goes to it
  int files_written;          // files the run writes, or a check finds a run would write
  StreamNames output_names;   // the names standard output has in the working folder
  StreamNames error_names;    // and those of standard error
};

extern RunState run_state;

/// Closes every unit as a run's end does (failures ignored), then empties every table and
/// connects the standard streams again, as start() left them; for tests.
void begin_again();

}  // namespace records

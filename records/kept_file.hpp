// The kept file: a small file written whole again and again, its writes held back and its handle
// kept open. The run writes one small file (filename.txt) whole again for every page on one unit
// and reads it back on another. A named file that a unit of this run wrote and closed is left by
// the run: its bytes are the run's own until another connection writes it, and so, for a
// connection that begins on a left file (Origin::kLeftByRun), its old bytes are not compared
// before they are replaced (records/bytes/sink.hpp). And for a left file, or any named file of a
// unit told to hold its writes (records.hpp hold_small_writes):
//   - a close that wrote it whole from its start, kKnownMax bytes or fewer, holds the new content
//     back on the handle (the held line, records/bytes/held_line.hpp) instead of handing it to
//     the system;
//   - its handle then stays open (the kept handle) for the next open of its name, with the file's
//     content when it is known whole, so that reading it back asks the system nothing; so does
//     the handle of a left file.
// Nothing here tells a check's change: closing the kept handle says what a run would do to the
// file, and the caller tells it.
// Invariant: the system holds the file's latest content, or, while a line is held on its handle,
// an earlier one. A held line reaches the system, the cut to its length first, before any other
// read or write on its handle, before another connection to the file begins, and when the run
// ends; but a file found to be one with another name of the run gets it never: it is dropped
// (records/one_file.hpp). One handle at a time is kept. All of it trusts that nothing but this run changes the
// files of its folder while it runs.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/bytes/held_line.hpp"
#include "records/system/os.hpp"

namespace records {

struct File;
struct Failure;

/// A handle kept open after its unit closed a file left by the run.
struct KeptHandle {
  int handle = -1;            // the open handle, -1 for none
  int unit = 0;               // the unit that closed it, for a diagnostic
  FileId id = {0, 0};         // which file it is
  char name[kNameMax + 1];    // the file's name
  std::size_t name_length = 0;  // bytes of `name`
  KnownContent known;         // the whole file, when the handle knew it; the handle then stands at its end
  HeldLine held;              // the file's latest content, when a close held it back on the handle
};

/// The kept handle as take_out_kept_handle took it out of the run's state, to be closed.
struct KeptClosing {
  int handle = -1;               // the handle to close, -1 when none was kept
  int unit = 0;                  // the unit that closed the file last
  int writer = 0;                // the unit whose line was held on it, else `unit`
  std::string_view name;         // the file's name, in the run's state until another handle is kept
  int caught = 0;                // 0, or how handing on the held line failed (HeldLine::hand_on)
  bool read_failed = false;      // and it failed reading what the system holds
  int cut_error = 0;             // or, kCutFailed, the errno of the refused cut
  int refused = 0;               // why the file could not be opened for writing, when it had to change
  const char* change = nullptr;  // a check: what a run would do to the file, "create", "write" or "cut"; null for nothing
};

/// At the close of unit `number`, holds back the bytes it wrote instead of handing them on, when
/// its file was written whole from its start, is small, and is left by the run or the unit holds
/// its writes; false when not.
bool hold_back(int number);
/// Keeps unit `number`'s handle open for the next open of its name, once the caller closed the one kept before.
/// Never fails.
void keep_handle(int number);
/// Gives `file` the kept handle when it is on `name`, at the file's start; false when there is none.
bool take_kept_handle(std::string_view name, File& file);
/// Hands on every line held on the file `id` but on `handle`, before another connection to it
/// begins, `handed` set when there was one; 0, or the failure of hand_on (kCutFailed: `cut_error` its reason).
int hand_on_lines_held(const FileId& id, int handle, bool& handed, int& cut_error);
/// Drops the line held on the kept handle when it is on the file `id`: it never reaches the system.
void drop_kept_line(const FileId& id);
/// Takes the kept handle, if any, out of the run's state, its held line handed on first (through a handle opened for
/// update when the kept one only reads); in a check nothing is written, and `change` tells what a run would do.
/// Never fails: a failure is kept for close_taken_handle.
KeptClosing take_out_kept_handle();
/// Closes the handle taken out; false with `failure` filled when handing on its held line, or the close, failed.
bool close_taken_handle(const KeptClosing& closing, Failure& failure);

}  // namespace records

// The diagnostic of a failure: "operation: cause", the apparent state of the unit, then what a
// file told to hold more lacks, or the transfer under way and the unit's direction (the lines
// written counted as those that reached the file), for a file that could be opened for one
// direction only, why not for the other, and for a failed cut, the system's reason. Rendered into a
// fixed buffer, with no allocation, so it is safe on every path out.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "records/bytes/layout.hpp"
#include "records/records.hpp"

namespace records {

inline constexpr char kEndOfFile[] = "end of file";  // the cause of a read that met the end of the file
// The cause of a first line read that is UTF-16 text.
inline constexpr char kUtf16Text[] =
    "the file is UTF-16 text; save it as UTF-8 (or in its own 8-bit encoding) and run again";

/// The transfer under way, for the layout line.
struct Transfer {
  enum Kind : unsigned char { kNone, kFormattedOut, kListOut, kFormattedIn } kind;  // which transfer
  std::span<const Out> out;     // its layout, for kFormattedOut
  std::span<const Item> items;  // its items, for kListOut
  std::span<const In> in;       // its layout, for kFormattedIn
};

/// One failure, as the diagnostic reports it.
struct Failure {
  const char* operation;     // what was being done: "open", "fmt", ...
  const char* cause;         // the layer's message or the system's reason
  int unit;                  // the unit concerned
  std::string_view name;     // the name to show, empty for "(unnamed)"
  int direction;             // 1 lately writing, 0 lately reading, -1 not connected
  long lines;                // lines the unit had transferred
  const Content* content;    // what the unit's file must hold, null when untold
  bool created;              // the file did not exist before the unit opened it
  bool absent = false;       // a check found no file of its name
  bool carriage_returns_only = false;  // what was read of the file holds carriage returns and no line feed
  const char* only_for = nullptr;      // "reading" or "writing": all the file could be opened for, when the other was needed
  const char* other_cause = nullptr;   // and the system's reason the open for the other gave
  const char* step = nullptr;          // the step of the operation that failed, told before the cause
  long unsent = 0;                     // of the lines written, those that never reached the file
  int cut_error = 0;                   // a failed cut: the errno the system refused it with
  std::size_t cut_short = 0;           // an end of file inside a line: the bytes of that line, which has no line end
};

/// A failure on unit `number`, with the unit's state as it is now.
Failure failure_on(int number, const char* operation, const char* cause);
/// failure_on() for a named unit whose handle its failed close just gave up: the unit as it was while connected.
Failure failure_on_closed(int number, const char* operation, const char* cause);
/// A failure on a unit that is not connected, under the name it was to have.
Failure failure_unconnected(int number, const char* operation, const char* cause, std::string_view name);
/// A change of direction on unit `number` that failed: when the file could be opened for the other
/// direction only, which one, and why the open of this one was refused.
Failure one_way_failure(int number, const char* operation, const char* cause);
/// `at` as the failure of a cut the system refused for `error`: operation "endfile", cause "truncation failed in
/// endfile", and the system's reason.
Failure cut_failure(Failure at, int error);
inline constexpr char kReadingOldBytes[] = "reading the old bytes to compare";  // the step of a failed compare

/// A failed flush or cut of unit `number`: the cut (kCutFailed), a file that may only be read
/// (kNeedsWrite), or the errno of the failed read of the old bytes or write.
Failure flush_failure(int number, const char* operation, int error);

/// The diagnostic's lines, each ending in the platform's line end; valid until the next call.
std::string_view describe(const Failure& failure);

/// The failure's diagnostic, each of `more` following as one more line, control bytes shown as escapes.
std::string_view describe(const Failure& failure, std::initializer_list<std::string_view> more);

/// The parts as one line and its line end, control bytes shown as escapes; valid until the next call.
std::string_view visible_line(std::initializer_list<std::string_view> parts);

/// Why the run cannot hold its folder: another run, `holder` when told (above 0), holds it (EAGAIN), or the
/// system's reason for `error`.
std::string_view describe_unheld_folder(int error, long holder);
/// Why another program's write lock on the first file `name` refuses the run, its process `holder` when above 0.
std::string_view describe_locked_first_file(std::string_view name, long holder);

/// The diagnostic of a prune the system refused: removing `name` (listing the folder when empty) for `error`, with
/// `removed_before` stale pages removed.
std::string_view describe_refused_prune(std::string_view name, int error, long removed_before);

/// Ends the run with the failure's diagnostic and kFailureStatus.
[[noreturn]] void die(const Failure& failure);

}  // namespace records

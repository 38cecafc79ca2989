// The record channels: 100 numbered units, each connected to at most one file or
// console stream, on which whole lines are read and written. Callers never see an
// error: every failure this layer detects writes a diagnostic to standard error,
// closes every unit (each written file cut where its writing stopped) and ends the
// process with kFailureStatus. An interrupt, a termination request or any other signal
// that ends a process unless caught ends it with status 1 the same way, at the next line
// boundary. On a terminal, what the layer says on standard error begins a line of its own. A file rewritten is cut only past what its first new bytes surely replace, and
// where its writing stopped as it is closed; a file rewritten with its own bytes is left as it was.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "records/bytes/layout.hpp"

namespace records {

constexpr int kUnitCount = 100;       // units 0 to 99
constexpr int kFailureStatus = 2;     // exit status after a fatal diagnostic
constexpr int kInterruptStatus = 1;   // exit status after an interrupt, termination request or other such signal

/// What a file must hold, for the diagnostic when a read on it meets the end of the file.
struct Content {
  std::string_view holds;    // what it must hold, e.g. "a header line and 26404 entry lines"
  std::string_view counted;  // what its lines after the first `uncounted` are called, e.g. "entry lines"
  int uncounted;             // lines before the counted ones, e.g. 1 for a header line
  std::string_view first = {};   // with `uncounted` 1, what that line is, e.g. "a header line"; empty: untold
  std::string_view advice = {};  // a line for a file that ends among its counted lines, e.g. how to fill it up
};

/// Reserves closed standard streams, installs the signal handlers, connects units 0, 5 and 6, guards the exit; call once, first.
void start();

/// Holds the working folder for this run alone until the process ends, by the folder and by a lock on `first_file`
/// that runs elsewhere meet too (shared in a check); ends the run, having opened no file, when another run holds it
/// or the system cannot hold it. Call once, after start() and check_only() and before any open.
void hold_folder(const char* first_file);

/// Ends the run as an open of `unit` on `name` refused for `cause` does, each of `more` following as one more line
/// of the diagnostic (control bytes shown as escapes): for a name the caller finds unusable before opening it.
[[noreturn]] void refuse_open(int unit, std::string_view name, const char* cause,
                              std::initializer_list<std::string_view> more);

/// Connects `unit` to `name_field` less its trailing blanks; ends the run on a unit above 99, a blank name, a name
/// refused_name_cause() refuses (records/bytes/names.hpp), a refused open, a standard stream's file, a file of the run
/// opened under another name.
void open(int unit, std::string_view name_field);

/// Ends the run, as open() would, when `name_field` less its trailing blanks is a name open() refuses (blank, refused
/// by refused_name_cause(), too long: each of `more` then one more line of the diagnostic) or names the file that
/// standard output or standard error is; opens nothing. For each name the run will write, before its first console line.
void claim(int unit, std::string_view name_field, std::initializer_list<std::string_view> more = {});

/// Notes that the run read `name` on `unit` (the dictionary) before the names it claims: refuse_names_of_one_file()
/// holds them against it too. Opens nothing, and never fails.
void claim_read(int unit, std::string_view name);

/// Once every name the run reads and writes is claimed, before any file is written: lists the working folder once, and
/// when it shows two of those names reaching one regular file (hard links, or a symbolic link to another), ends the
/// run as the open of the later of the two would, having written, cut and created nothing. A folder that may not be
/// listed, or a pair the listing cannot show, is left to that open, which refuses the name before a byte goes to it.
/// The names it lists that are none of the run's are kept for the look for stale pages (records/other_names.hpp).
void refuse_names_of_one_file();

/// Lets `unit` hold back a small file it writes whole (kKnownMax bytes or fewer) until another connection to the file
/// begins or the run ends, its handle kept for the next open: the file is written once, and not at all when its last
/// content equals its old one. Above 99: nothing.
void hold_small_writes(int unit);

/// Makes the run a check: from now on nothing is created, written or cut; every file opens for reading alone (a
/// missing one stands as empty), and each file a write would change is told on unit 6 instead, "create", "write" or
/// "cut" in a column of 7 and its name. With `quiet`, each change is counted all the same and no line is written on
/// unit 6. Call once, after start() and before any open.
void check_only(bool quiet = false);

/// In a check, tells on unit 6 a line of its own: `verb` in a column of 7, then `name` (a quiet check writes nothing);
/// ends the run as a failed write of unit 6 does. Counts nothing.
void tell_check_line(std::string_view verb, std::string_view name);

/// Closes every unit connected to a named file as finish() does, the held line handed on (or, in a check, told), and
/// leaves the console units; ends the run when a write, cut or close fails.
void close_files();

/// What a check found: files a run would change, of the files it would write.
struct CheckCounts {
  int changes;  // files a run would create, write or cut
  int files;    // files a run would write
};
/// The counts of the check so far.
CheckCounts check_counts();

/// In a check, ends the run as a run's removal of the stale page `name` would (`told_before` removed before it) when
/// the system would refuse that removal; nothing otherwise. For a check with --prune, as it tells each stale page.
void refuse_removal_as_a_run_would(std::string_view name, long told_before);

/// Tells the end-of-file diagnostic of `unit` what its file must hold (texts that last the whole run); every later
/// open of the unit then asks once whether the file exists, so the diagnostic can say it was created. Above 99: nothing.
void expect(int unit, const Content& content);

/// Writes one formatted line; ends the run on a failed change of direction, allocation, or write of a line or block due.
void write_formatted(int unit, std::initializer_list<Out> layout);

/// write_formatted() of `layout` when `line` is its texts one after another, built once for many such lines: the
/// line is copied in one step, and the diagnostic tells `layout` all the same.
void write_formatted_assembled(int unit, std::initializer_list<Out> layout, std::string_view line);

/// Writes one list line; ends the run as write_formatted does.
void write_list(int unit, std::initializer_list<Item> items);

/// write_list() of `items` when `line` is the one line it writes, line end left out, built in place for many such
/// lines: the line is copied in one step, and the diagnostic tells `items` all the same.
void write_list_assembled(int unit, std::initializer_list<Item> items, std::string_view line);

/// One line of a block written at once: the layout it is told by, formatted or list, and its bytes.
struct BlockLine {
  std::span<const Out> out;     // a formatted line's layout; empty for a list line
  std::span<const Item> items;  // a list line's items, when `out` is empty
  std::size_t size;             // bytes of the line in the block, its line end left out
};

/// Writes the lines of `block`, each of its `size` and a line end, as write_formatted_assembled() and
/// write_list_assembled() of each line's layout and bytes, one after another, would; built once for many such blocks.
void write_block(int unit, std::span<const BlockLine> lines, std::string_view block);

/// Reads the next line into the layout's fields; returns the columns the line had, its line end excluded (more than the
/// layout takes when its rest was passed over). Ends the run at end of file, on a failed read or change of direction.
std::size_t read_formatted(int unit, std::initializer_list<In> layout);

/// The lines `unit`'s file holds after the last line read: those read ahead, and those of one more read when a regular
/// file is longer than what was read; never fails (a failed read leaves the count `at_least`). Nothing on a unit that
/// is not connected, above 99 or last written.
LinesLeft lines_left(int unit);

/// Writes `parts` as one line on standard error, control bytes shown as escapes as a diagnostic shows them; a failed
/// write is ignored. For what a complete run tells, after finish() too.
void note(std::initializer_list<std::string_view> parts);

/// Writes out and disconnects `unit`, cutting a written file at its position (a small file written whole again is held
/// back until the run ends or another connection to it begins); ends the run on a failed write, cut or close.
void close(int unit);

/// Closes every unit, files first and the console last, the write held back included; ends the run when a write, cut
/// or close fails.
void finish();

}  // namespace records

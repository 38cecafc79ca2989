// The units and the one open rule: connecting a unit (fort.N for a transfer on an unconnected
// one), the console streams it may not be, the change of direction, each transfer's steps, and
// disconnecting with the cut of a written file.
#include "records/records.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/bytes/file.hpp"
#include "records/bytes/line.hpp"
#include "records/bytes/names.hpp"
#include "records/system/os.hpp"
#include "records/bytes/probe.hpp"
#include "records/system/retry.hpp"
#include "records/scratch.hpp"
#include "records/sizes.hpp"
#include "records/state.hpp"
#include "records/terminal_line.hpp"
#include "records/units.hpp"
#include "records/written.hpp"

namespace records {

RunState run;

namespace {

// The cause of a refused open of a name that reaches a file of `kind`; null for a regular file.
const char* special_file_cause(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular: return nullptr;
    case FileKind::kTerminal: return "not a regular file (a terminal)";
    case FileKind::kFifo: return "not a regular file (a FIFO)";
    case FileKind::kSocket: return "not a regular file (a socket)";
    case FileKind::kDevice: return "not a regular file (a device)";
    case FileKind::kFolder: return "not a regular file (a folder)";
    case FileKind::kOther: break;
  }
  return "not a regular file";
}

// Ends the run, as an open of `number` does, for a name no open may take: blank, refused by
// refused_name_cause(), too long; each of `more` follows as one more line of the diagnostic.
// The one place where names are refused for what they are, before the run opens them or after.
void refuse_unusable_name(int number, std::string_view name, std::initializer_list<std::string_view> more) {
  const char* cause = name.empty() ? "null file name" : refused_name_cause(name);
  if (cause == nullptr && name.size() > kNameMax) {
    cause = os.message(ENAMETOOLONG);
    name = name.substr(0, kNameMax);
  }
  if (cause != nullptr) end_run(describe(failure_unconnected(number, "open", cause, name), more), kFailureStatus);
}

// ---- connect and disconnect ----

// Records the connection of a unit whose file was just opened.
void connect(int number, Access access, std::string_view name) {
  Unit& unit = run.units[number];
  unit.named = !name.empty();
  if (unit.named) run.named_units.add(number);
  if (!name.empty()) std::memcpy(unit.name, name.data(), name.size());
  unit.name[name.size()] = '\0';
  unit.name_length = name.size();
  unit.access = access;
  unit.writing = access == Access::kWrite;
  unit.write_start = nullptr;
  unit.at_eof = false;
  unit.lines = 0;
  unit.created = false;
  unit.id = {0, 0};
  unit.kind = FileKind::kRegular;
}

void connect_console(int number, int handle, Access access, bool every_line) {
  FileStatus status;
  const bool known = run.units[number].file.attach_console(handle, access != Access::kRead, every_line, status);
  connect(number, access, {});
  run.units[number].other_error = 0;
  if (known && handle != kStandardInput) {
    (handle == kStandardOutput ? run.standard_output : run.standard_error) = {
        true, status.kind == FileKind::kRegular, status.kind == FileKind::kTerminal, {status.device, status.inode}};
  }
}

constexpr char kSameAsOutput[] = "the same file as standard output";
constexpr char kSameAsError[] = "the same file as standard error";

// Ends the run for a file of the run that is standard output or standard error (`handle`): that
// stream takes no byte more, is never cut, and standard error no diagnostic either.
[[noreturn]] void refuse_standard_stream(int handle, const Failure& failure) {
  run.units[handle == kStandardOutput ? 6 : 0].file.console.dropped = true;
  if (handle == kStandardError) run.quiet = true;
  die(failure);
}

// Ends the run for a name that reaches a file of the run opened under another name, naming both.
[[noreturn]] void refuse_one_file(int number, const char* operation, std::string_view name, const RunFile& other) {
  const char* cause = other.wrote ? "the file system takes this name for another that this run wrote: one file for both"
                                  : "the file system takes this name for another that this run opened: one file for both";
  char line[2 * kNameMax + 32];
  std::size_t size = 0;
  for (std::string_view part : {name, std::string_view(" and "), other.shown, std::string_view(" are one file")}) {
    const std::size_t room = sizeof line - size < part.size() ? sizeof line - size : part.size();
    part.copy(line + size, room);
    size += room;
  }
  end_run(describe(failure_unconnected(number, operation, cause, name), {std::string_view(line, size)}), kFailureStatus);
}

// Connects a named file just opened by the open rule, after one look at what it is (none for a
// file a unit lately left: what it remembers holds). Its size tells the cut before writing. A
// file that is standard output or standard error is refused: the run would write into its own
// console. A file that is not a regular file (a FIFO, a device) keeps the handle for update that
// the open rule gave it, which never waits, until its first read (begin_reading) or write
// (refused: refuse_special_file).
void connect_file(int number, Access access, std::string_view name, const char* operation) {
  Unit& unit = run.units[number];
  File& file = unit.file;
  FileStatus status = {FileKind::kRegular, -1, 0, 0};
  const LeftSize left = remembered_size(name);
  if (left.size >= 0) {
    status = {FileKind::kRegular, left.size, left.id.device, left.id.inode};
  } else if (!unit.absent && status_of(file.channel.handle, &status) != 0) {
    const int error = errno;
    file.close();
    die(failure_unconnected(number, operation, os.message(error), name));
  }
  if (unit.absent && left.size < 0) {
    // A file a check found missing stands as an empty one, known by its name alone.
    status = {FileKind::kRegular, 0, kAbsentDevice, fnv1a<std::uint64_t>(name)};
  }
  const FileId id = {status.device, status.inode};
  // A new connection to a file whose last content is held back: the system gets it first.
  bool handed = false;
  int cut_error = 0;
  const int error = hand_on_lines_held(id, file.channel.handle, handed, cut_error);
  if (error != 0 || (handed && left.size < 0 && status_of(file.channel.handle, &status) != 0)) {
    const int cause = error != 0 ? error : errno;
    file.close();
    die(cause == kCutFailed    ? cut_failure(failure_unconnected(number, operation, "", name), cut_error)
        : cause == kNeedsWrite ? failure_unconnected(number, operation, "can't write file", name)
                               : failure_unconnected(number, operation, os.message(cause), name));
  }
  // A standard stream that is this file gets no byte more. A file that is no regular file is
  // refused as such at its first write, whatever else it is.
  const bool regular = status.kind == FileKind::kRegular;
  if (regular && run.standard_output.known && id == run.standard_output.id) {
    file.close();
    refuse_standard_stream(kStandardOutput, failure_unconnected(number, operation, kSameAsOutput, name));
  }
  if (regular && run.standard_error.known && id == run.standard_error.id) {
    file.close();
    refuse_standard_stream(kStandardError, failure_unconnected(number, operation, kSameAsError, name));
  }
  const RunFile known = run_file(name, id);
  if (known.as == WrittenAs::kAnotherName) {
    file.close();
    refuse_one_file(number, operation, name, known);
  }
  if (!note_file(name, id)) {
    file.close();
    die(failure_unconnected(number, operation, "more files opened than the run can tell apart", name));
  }
  // A file as an editor saved it may begin with a byte order mark; one this run wrote holds its own bytes.
  file.name_file(regular, status.size, left.size >= 0 ? Origin::kLeftByRun : Origin::kFound, !known.wrote);
  connect(number, access, name);
  unit.id = id;
  unit.kind = status.kind;
}

// Why the open rule found no way into `path`: a name that reaches no regular file (a socket, a
// device without its driver, a folder that none of the opens took) is told as such; else the
// system's reason for `error`.
const char* open_failure_cause(const char* path, int error) {
  if (error == EISDIR) return special_file_cause(FileKind::kFolder);
  FileKind kind;
  if (error == ENXIO && kind_of_path(path, &kind) == 0) {
    if (const char* cause = special_file_cause(kind)) return cause;
  }
  return os.message(error);
}

// Opens `path` by the open rule: update, else read only, else create; false with errno when all fail.
// Creating with the first attempt spares a failing call for every new file: a new file opened for
// update behaves as one created for writing. An existing file that may only be written is opened
// without being emptied: like every other file, it is cut only once something was written to it.
// `other_error` keeps why the direction the file was not opened for was refused (0: none was).
// A FIFO, a socket or a device, which an open for one direction may wait on for ever, is never
// opened for one direction: `refusal` then says what it is, and errno is 0.
bool open_by_rule(File& file, const char* path, Access& access, int& other_error, const char*& refusal) {
  other_error = 0;
  refusal = nullptr;
  if (file.open(path, OpenMode::kUpdateOrCreate)) {
    access = Access::kReadWrite;
    return true;
  }
  const int update_error = errno;
  FileKind kind;
  if (kind_of_path(path, &kind) == 0 && kind != FileKind::kRegular && kind != FileKind::kFolder) {
    refusal = special_file_cause(kind);
    errno = 0;
    return false;
  }
  if (file.open(path, OpenMode::kRead)) {
    access = Access::kRead;
    other_error = update_error;
    return true;
  }
  const int read_error = errno;
  access = Access::kWrite;
  if (!file.open(path, OpenMode::kWriteOrCreate)) return false;
  other_error = read_error;
  return true;
}

// Opens `path` for a check: for reading alone, never waiting on a FIFO and creating nothing; a
// missing file stands as an empty one, the seam's empty handle (`absent`). False with errno when
// the open fails otherwise.
bool open_for_check(File& file, const char* path, bool& absent) {
  absent = false;
  if (!file.open(path, OpenMode::kReadOrEmpty)) return false;
  absent = file.channel.handle == kAbsentFile;
  return true;
}

// Tells on standard output that a run would change the file `name`, as a check does: the verb
// in a column of 7, then the name. The transfer under way, if any, is the diagnostic's again after.
void tell_change(const char* verb, std::string_view name) {
  ++run.changes;
  const Transfer under_way = run.current;
  char line[8];
  std::size_t size = std::string_view(verb).copy(line, 7);
  while (size < 7) line[size++] = ' ';
  write_formatted(6, {lit({line, size}), lit(name)});
  run.current = under_way;
}

// Ends the run when a named file about to be written first is not a regular file: as a refused
// open, before a byte goes to it. Such a file may only be read. A folder is left to the write's
// own refusal (the reopen for update fails).
void refuse_special_file(int number) {
  Unit& unit = run.units[number];
  if (!unit.named || unit.kind == FileKind::kRegular || unit.kind == FileKind::kFolder) return;
  unit.file.close();
  run.current.kind = Transfer::kNone;
  die(failure_unconnected(number, "open", special_file_cause(unit.kind), unit.name_view()));
}

// Whether no unit but `number` is connected to its file.
bool alone_on(int number) {
  const FileId id = run.units[number].id;
  for (int other = run.named_units.next(0); other < kUnitCount; other = run.named_units.next(other + 1)) {
    if (other != number && run.units[other].connected_to(id)) return false;
  }
  return true;
}

// Opens the unit's file, opened for reading only, for update at its offset; false when that fails.
bool make_writable(int number) {
  Unit& unit = run.units[number];
  if (!unit.named || unit.access != Access::kRead) return false;
  if (!unit.file.reopen(unit.name, OpenMode::kUpdate, unit.file.channel.offset)) return false;
  unit.access = Access::kReadWrite;
  return true;
}

// Runs `step` (a flush, or the cut of a close) on the unit's file. A file opened for reading only
// is only compared until a byte of it must change (kNeedsWrite): it is then opened for update
// and `step` runs once more. So a file that needs no change needs no write access.
// When that open fails, nothing was written through the handle: the file is left as it is, and
// what the unit holds is dropped.
// In a check, the file is not opened for writing: the change is told (`verb`, or "create" for a
// file a check found missing) and the file is compared no more.
template <typename Step>
int with_write_access(int number, const char* verb, Step step) {
  int error = step();
  if (error != kNeedsWrite) return error;
  Unit& unit = run.units[number];
  if (run.checking) {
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

// Flushes, cuts and disconnects a unit; false with `failure` filled when something failed.
bool disconnect(int number, Failure& failure) {
  Unit& unit = run.units[number];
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
    if (!keep_handle(number, earlier)) {
      failure = earlier;
      ok = false;
    }
  } else {
    // The unit as it stands once its lines are out (nothing held then: a cheap look), for a close
    // that fails.
    Failure closing = failure_on(number, "close", "");
    if (int error = file.close(); error != 0 && ok) {
      closing.cause = os.message(error);
      failure = closing;
      ok = false;
    }
  }
  unit.named = false;
  unit.absent = false;
  run.named_units.remove(number);
  return ok;
}

}  // namespace

bool close_every_unit() {
  if (run.closed_all) return true;
  run.closed_all = true;
  run.current.kind = Transfer::kNone;
  bool ok = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (int number = 0; number < kUnitCount; ++number) {
      if (!run.units[number].connected() || run.units[number].named != (pass == 0)) continue;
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

namespace {

// ---- the steps every transfer takes ----

// What the diagnostics call the steps of one kind of transfer.
struct TransferNames {
  const char* operation;          // a failure inside the transfer
  const char* start;              // a change of direction that fails as it begins
  const char* unconnected;        // an unconnected unit whose fort.N cannot be opened
  const char* unconnected_cause;  // and why
};
constexpr TransferNames kFormattedOutNames = {"fmt", "write start", "sfe", "unit not connected"};
constexpr TransferNames kListOutNames = {"lio", "list output start", "lio", "formatted io not allowed"};
constexpr TransferNames kFormattedInNames = {"fmt", "read start", "sfe", "unit not connected"};

Unit& unit_for_transfer(int number, const TransferNames& names) {
  act_on_signal();
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, names.operation, "illegal unit number", {}));
  Unit& unit = run.units[number];
  if (unit.connected()) return unit;
  char name[5 + kIntegerWidth + 1] = "fort.";
  const std::size_t length = 5 + format_integer(number, name + 5);
  name[length] = '\0';
  Access access;
  const char* refusal;
  if (!open_by_rule(unit.file, name, access, unit.other_error, refusal)) {
    die(failure_unconnected(number, names.unconnected, refusal != nullptr ? refusal : names.unconnected_cause,
                            {name, length}));
  }
  connect_file(number, access, {name, length}, "open");
  return unit;
}

// Reopens the unit's file as `mode` at `position`; false when that fails.
bool reopen(Unit& unit, OpenMode mode, Access access, std::int64_t position) {
  if (!unit.named || !unit.file.reopen(unit.name, mode, position)) return false;
  unit.access = access;
  return true;
}

void begin_writing(int number, const char* start_operation) {
  Unit& unit = run.units[number];
  if (!unit.file.output.wrote) {
    refuse_special_file(number);
    forget_sizes(number);
    if (unit.named && note_written(unit.id)) ++run.files_written;
  }
  if (unit.writing) return;
  File& file = unit.file;
  const std::int64_t position = file.reader.position(file.channel);
  // A regular file opened for reading only stays so until a byte of it must change
  // (with_write_access); each of its lines is compared as it comes, so that the first line that
  // changes it is refused at once, before the run goes on to other files; but for a unit that
  // holds its small writes back, whose last line alone counts.
  unit.write_start = start_operation;
  if (unit.access == Access::kRead && !file.through_console && !run.holding.has(number) && !run.checking) {
    file.output.every_line = true;
  }
  if ((unit.access == Access::kRead && file.through_console &&
       !reopen(unit, OpenMode::kUpdate, Access::kReadWrite, position)) ||
      !file.move_to(position)) {
    die(one_way_failure(number, start_operation, "can't write file"));
  }
  unit.writing = true;
}

void begin_reading(int number) {
  Unit& unit = run.units[number];
  if (unit.named && unit.file.through_console && unit.access == Access::kReadWrite) {
    // A FIFO read through its handle for update would never see its end, nor wait for a writer:
    // the handle is closed first, so the open for reading waits until a writer comes.
    if (!unit.file.reopen_after_close(unit.name, OpenMode::kRead)) {
      die(failure_unconnected(number, "open", os.message(errno), unit.name_view()));
    }
    unit.access = Access::kRead;
    return;
  }
  if (!unit.writing) return;
  File& file = unit.file;
  if (int error = with_write_access(number, "write", [&file] { return file.flush(); }); error != 0) {
    die(flush_failure(number, "read start", error));
  }
  const std::int64_t position = unit.file.channel.offset;
  if (unit.access == Access::kWrite && !reopen(unit, OpenMode::kUpdate, Access::kReadWrite, position) &&
      !reopen(unit, OpenMode::kRead, Access::kRead, position)) {
    die(one_way_failure(number, "read start", "can't read file"));
  }
  unit.writing = false;
}

// One output line: the unit made ready to write, the line assembled in its buffer, handed on when due.
void write_line(int number, const TransferNames& names, const Transfer& transfer) {
  Unit& unit = unit_for_transfer(number, names);
  run.current = transfer;
  begin_writing(number, names.start);
  const bool list = transfer.kind == Transfer::kListOut;
  Buffer* buffer = unit.file.output.room(list ? list_length_bound(transfer.items) : formatted_length(transfer.out));
  if (buffer == nullptr) die(failure_on(number, "malloc failure", "out of free space"));
  if (list) {
    append_list(*buffer, transfer.items);
  } else {
    append_formatted(*buffer, transfer.out);
  }
  File& file = unit.file;
  if (int error = with_write_access(number, "write", [&file] { return file.end_line(); }); error != 0) {
    die(flush_failure(number, names.operation, error));
  }
  ++unit.lines;
  run.current.kind = Transfer::kNone;
}

}  // namespace

namespace {

// A standard output that was closed (`closed_output`) takes no byte: its first line fails at
// once, before any file of the run is written. Standard output shows on the terminal standard
// error is on when both are that one terminal, the same file.
void connect_standard_streams(bool closed_output) {
  connect_console(0, kStandardError, Access::kWrite, true);
  connect_console(5, kStandardInput, Access::kRead, false);
  connect_console(6, kStandardOutput, Access::kWrite, closed_output);
  const StreamId& out = run.standard_output;
  run.units[0].file.output.on_error_terminal = error_on_terminal();
  run.units[6].file.output.on_error_terminal =
      error_on_terminal() && out.known && out.terminal && out.id == run.standard_error.id;
}

bool closed_output = false;  // standard output was closed when the run began

}  // namespace

void start() {
  if (run.started) return;
  run.started = true;
  const int reserved = os.reserve_standard_handles();
  prepare_way_out();
  closed_output = (reserved & (1 << kStandardOutput)) != 0;
  connect_standard_streams(closed_output);
}

void begin_again() {
  close_every_unit();
  for (Unit& unit : run.units) {
    std::free(unit.file.reader.in.data);
    std::free(unit.file.output.bytes.data);
  }
  forget_written();
  run.~RunState();
  new (&run) RunState();
  run.started = true;
  connect_standard_streams(closed_output);
}

void finish() {
  if (!close_every_unit()) end_run({}, kFailureStatus);
}

void open(int number, std::string_view name_field) {
  act_on_signal();
  std::string_view name = name_field;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, "open", "illegal unit number", name));
  Unit& unit = run.units[number];
  if (unit.connected()) {
    if (unit.named && name_field == unit.name_view()) return;
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  refuse_unusable_name(number, name, {});
  unit.other_error = 0;
  if (take_kept_handle(name, unit.file)) {
    // The kept handle's file was opened by this name before, which passed every check then; it
    // is there, and a regular file (or, in a check, stands for one found missing).
    unit.absent = unit.file.channel.handle == kAbsentFile;
    connect_file(number, unit.absent ? Access::kRead : Access::kReadWrite, name, "open");
    unit.created = false;
    return;
  }
  char path[kNameMax + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  // Only a unit told what its file must hold asks whether the file is there: one question per open.
  const bool told = !unit.content.holds.empty();
  const bool existed = !told || file_exists(path);
  Access access = Access::kReadWrite;
  FileKind kind = FileKind::kRegular;
  if (told && existed && kind_of_path(path, &kind) == 0 && kind == FileKind::kFifo) {
    // A FIFO the unit is told to read (the dictionary) is opened for reading alone, which waits
    // for its writer as any reader of a FIFO does. Through a handle for update the run would see
    // no writer come, or lose what a quick one wrote and left before the handle became one for
    // reading.
    access = Access::kRead;
    if (!unit.file.open(path, OpenMode::kRead)) die(failure_unconnected(number, "open", os.message(errno), name));
  } else if (run.checking) {
    access = Access::kRead;
    if (!open_for_check(unit.file, path, unit.absent)) {
      die(failure_unconnected(number, "open", open_failure_cause(path, errno), name));
    }
  } else if (const char* refusal = nullptr; !open_by_rule(unit.file, path, access, unit.other_error, refusal)) {
    die(failure_unconnected(number, "open", refusal != nullptr ? refusal : open_failure_cause(path, errno), name));
  }
  connect_file(number, access, name, "open");
  unit.created = !existed && !run.checking;
}

void claim(int number, std::string_view name_field, std::initializer_list<std::string_view> more) {
  std::string_view name = name_field;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  refuse_unusable_name(number, name, more);
  if (run.output_names.has(name)) {
    refuse_standard_stream(kStandardOutput, failure_unconnected(number, "open", kSameAsOutput, name));
  }
  if (run.error_names.has(name)) {
    refuse_standard_stream(kStandardError, failure_unconnected(number, "open", kSameAsError, name));
  }
}

void tell_changed_file(const char* verb, std::string_view name) { tell_change(verb, name); }

void check_only() { run.checking = true; }

void close_files() {
  for (int number = run.named_units.next(0); number < kUnitCount; number = run.named_units.next(number + 1)) {
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  Failure failure;
  if (!close_kept_handle(failure)) die(failure);
}

CheckCounts check_counts() { return {run.changes, run.files_written}; }

void hold_small_writes(int number) {
  if (number >= 0 && number < kUnitCount) run.holding.add(number);
}

void expect(int number, const Content& content) {
  if (number >= 0 && number < kUnitCount) run.units[number].content = content;
}

void write_formatted(int number, std::initializer_list<Out> layout) {
  write_line(number, kFormattedOutNames, {Transfer::kFormattedOut, layout, {}, {}});
}

void write_list(int number, std::initializer_list<Item> items) {
  write_line(number, kListOutNames, {Transfer::kListOut, {}, items, {}});
}

std::size_t read_formatted(int number, std::initializer_list<In> layout) {
  Unit& unit = unit_for_transfer(number, kFormattedInNames);
  run.current = {Transfer::kFormattedIn, {}, {}, layout};
  if (unit.at_eof) die(failure_on(number, "read start", kEndOfFile));
  begin_reading(number);
  switch (unit.file.read_line(layout)) {
    case LineRead::kLine: break;
    case LineRead::kLastLine: unit.at_eof = true; break;
    case LineRead::kEnd: die(failure_on(number, kFormattedInNames.operation, kEndOfFile));
    case LineRead::kFailed: die(failure_on(number, kFormattedInNames.operation, os.message(errno)));
    case LineRead::kUtf16: die(failure_on(number, kFormattedInNames.operation, kUtf16Text));
  }
  ++unit.lines;
  run.current.kind = Transfer::kNone;
  return unit.file.reader.columns;
}

LinesLeft lines_left(int number) {
  if (number < 0 || number >= kUnitCount) return {0, false};
  Unit& unit = run.units[number];
  if (!unit.connected() || unit.writing || unit.at_eof) return {0, false};
  File& file = unit.file;
  // A regular file ends at the size it had when opened; a FIFO's writer may hold it open without
  // writing, so it is never read further.
  const bool regular = unit.named && !file.through_console && file.rewrite.end >= 0;
  LinesLeft left = file.reader.lines_left(file.channel, regular && file.channel.offset < file.rewrite.end);
  if (regular && file.channel.offset >= file.rewrite.end) left.at_least = false;
  return left;
}

void note(std::initializer_list<std::string_view> parts) { say(visible_line(parts)); }

void close(int number) {
  act_on_signal();
  if (number < 0 || number >= kUnitCount) return;
  Failure failure;
  if (!disconnect(number, failure)) die(failure);
}

}  // namespace records

// Connecting a unit: the one open rule (fort.N for a transfer on an unconnected unit is opened
// by it too), the names no open may take, and the files a unit may not be connected to: a
// standard stream's file, a file of the run under another name, a file that is no regular file
// once it is to be written.
#include "records/records.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "records/bytes/file.hpp"
#include "records/bytes/names.hpp"
#include "records/bytes/probe.hpp"
#include "records/check.hpp"
#include "records/connection.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/kept_file.hpp"
#include "records/one_file.hpp"
#include "records/sizes.hpp"
#include "records/spelling.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"
#include "records/units.hpp"
#include "records/write_access.hpp"
#include "records/written.hpp"

namespace records {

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

// Records the connection of a unit whose file was just opened.
void connect(int number, Access access, std::string_view name) {
  Unit& unit = run_state.units[number];
  unit.named = !name.empty();
  if (unit.named) run_state.named_units.add(number);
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

constexpr char kSameAsOutput[] = "the same file as standard output";
constexpr char kSameAsError[] = "the same file as standard error";

// Ends the run for a file of the run that is standard output or standard error (`handle`): that
// stream takes no byte more, is never cut, and standard error no diagnostic either.
[[noreturn]] void refuse_standard_stream(int handle, const Failure& failure) {
  run_state.units[handle == kStandardOutput ? 6 : 0].file.console.dropped = true;
  if (handle == kStandardError) run_state.quiet = true;
  die(failure);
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

}  // namespace

void connect_console(int number, int handle, Access access, bool every_line) {
  FileStatus status;
  const bool known = run_state.units[number].file.attach_console(handle, access != Access::kRead, every_line, status);
  connect(number, access, {});
  run_state.units[number].other_error = 0;
  if (known && handle != kStandardInput) {
    (handle == kStandardOutput ? run_state.standard_output : run_state.standard_error) = {
        true, status.kind == FileKind::kRegular, status.kind == FileKind::kTerminal, {status.device, status.inode}};
  }
}

// Connects a named file just opened by the open rule, after one look at what it is (none for a
// file a unit lately left: what it remembers holds). Its size tells the cut before writing. A
// file that is standard output or standard error is refused: the run would write into its own
// console. A file that is not a regular file (a FIFO, a device) keeps the handle for update that
// the open rule gave it, which never waits, until its first read (begin_reading) or write
// (refused: refuse_special_file).
void connect_file(int number, Access access, std::string_view name, const char* operation, bool first_name) {
  Unit& unit = run_state.units[number];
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
  // A file of the run under another name takes nothing through either, not even a line held back.
  const FileLook look = first_name ? look_up_file_by_first_name(name, id) : look_up_file(name, id);
  const RunFile& known = look.file;
  if (known.as == WrittenAs::kAnotherName) {
    file.close();
    refuse_one_file(number, operation, name, id, {known.as, known.wrote, shown_name(look)});
  }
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
  if (regular && run_state.standard_output.known && id == run_state.standard_output.id) {
    file.close();
    refuse_standard_stream(kStandardOutput, failure_unconnected(number, operation, kSameAsOutput, name));
  }
  if (regular && run_state.standard_error.known && id == run_state.standard_error.id) {
    file.close();
    refuse_standard_stream(kStandardError, failure_unconnected(number, operation, kSameAsError, name));
  }
  if (!note_looked_file(look, name)) {
    file.close();
    die(failure_unconnected(number, operation, "more files opened than the run can tell apart", name));
  }
  // A file as an editor saved it may begin with a byte order mark; one this run wrote holds its own bytes.
  file.name_file(regular, status.size, left.size >= 0 ? Origin::kLeftByRun : Origin::kFound, !known.wrote);
  connect(number, access, name);
  unit.id = id;
  unit.kind = status.kind;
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

// Ends the run when a named file about to be written first is not a regular file: as a refused
// open, before a byte goes to it. Such a file may only be read. A folder is left to the write's
// own refusal (the reopen for update fails).
void refuse_special_file(int number) {
  Unit& unit = run_state.units[number];
  if (!unit.named || unit.kind == FileKind::kRegular || unit.kind == FileKind::kFolder) return;
  unit.file.close();
  run_state.current.kind = Transfer::kNone;
  die(failure_unconnected(number, "open", special_file_cause(unit.kind), unit.name_view()));
}

void open(int number, std::string_view name_field) {
  act_on_signal();
  std::string_view name = name_of_field(name_field);
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, "open", "illegal unit number", name));
  Unit& unit = run_state.units[number];
  if (unit.connected()) {
    if (unit.named && name_field == unit.name_view()) return;
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  unit.other_error = 0;
  if (take_kept_handle(name, unit.file)) {
    // The kept handle's file was opened by this name before, which passed every check then: the
    // look at the name, which its bytes alone decide, would pass it again and is spared. The file
    // is there, and a regular file (or, in a check, stands for one found missing).
    unit.absent = unit.file.channel.handle == kAbsentFile;
    connect_file(number, unit.absent ? Access::kRead : Access::kReadWrite, name, "open", true);
    unit.created = false;
    return;
  }
  refuse_unusable_name(number, name, {});
  const bool respelled = give_spelling(number, name);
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
  } else if (checking()) {
    access = Access::kRead;
    if (!open_for_check(unit.file, path, unit.absent)) {
      die(failure_unconnected(number, "open", open_failure_cause(path, errno), name));
    }
    // Where a run could not open the file for writing, it would open it for reading only, and
    // fail at its first change; a missing one it would fail to create, here.
    unit.other_error = run_write_refusal(path, unit.absent);
    if (unit.absent && unit.other_error != 0) {
      die(failure_unconnected(number, "open", os.message(unit.other_error), name));
    }
  } else if (const char* refusal = nullptr; !open_by_rule(unit.file, path, access, unit.other_error, refusal)) {
    die(failure_unconnected(number, "open", refusal != nullptr ? refusal : open_failure_cause(path, errno), name));
  }
  connect_file(number, access, name, "open");
  unit.created = !existed && !checking();
  if (respelled) tell_instead(number, kRenameVerb);
}

void claim(int number, std::string_view name_field, std::initializer_list<std::string_view> more) {
  std::string_view name = name_of_field(name_field);
  refuse_unusable_name(number, name, more);
  if (run_state.output_names.has(name)) {
    refuse_standard_stream(kStandardOutput, failure_unconnected(number, "open", kSameAsOutput, name));
  }
  if (run_state.error_names.has(name)) {
    refuse_standard_stream(kStandardError, failure_unconnected(number, "open", kSameAsError, name));
  }
  note_run_name(number, name, true);
}

void claim_read(int number, std::string_view name) { note_run_name(number, name, false); }

void hold_small_writes(int number) {
  if (number >= 0 && number < kUnitCount) run_state.holding.add(number);
}

void expect(int number, const Content& content) {
  if (number >= 0 && number < kUnitCount) run_state.units[number].content = content;
}

}  // namespace records

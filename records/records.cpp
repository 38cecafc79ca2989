#include "records/records.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "records/file.hpp"
#include "records/line.hpp"
#include "records/names.hpp"
#include "records/os.hpp"

namespace records {

namespace {

constexpr std::size_t kNameMax = 255;  // longest file name (one path component)

enum class Access : unsigned char { kRead, kWrite, kReadWrite };

struct Unit {
  File file;                 // the connection's buffered file; its handle is -1 when unconnected
  bool named;                // connected to a named file, not to a console stream
  char name[kNameMax + 1];   // the file's name, NUL-terminated
  std::size_t name_length;   // bytes of `name`
  Access access;             // what the file was opened for
  bool writing;              // the last transfer was a write
  bool at_eof;               // a read met the end of the file; every later read fails
  long lines;                // lines transferred since connected, for the diagnostic
  Content content;           // what the file must hold, for the end-of-file diagnostic; `holds` empty when untold
  bool created;              // the file did not exist before this connection opened it
  std::uint64_t device;      // a named file's device and inode: which file it is, under any name
  std::uint64_t inode;       // (see `device`)
};

Unit units[kUnitCount];

constexpr char kEndOfFile[] = "end of file";  // the cause of a read that met the end of the file

// The size at which each unit left the file it last wrote and closed, and which file that is, so
// that opening that file again, on any unit, takes no question to the system to know whether
// it must be cut or whether it is the console. Every unit forgets a file's size as soon as
// another connection begins to write the file.
struct LeftSize {
  char name[kNameMax + 1];     // the file, NUL-terminated
  std::size_t name_length;     // bytes of `name`
  std::int64_t size = -1;      // the size it was left at, -1 when nothing is remembered
  std::uint64_t device;        // which file it is (see Unit)
  std::uint64_t inode;         // (see `device`)
};

LeftSize left_sizes[kUnitCount];

// Which files standard output and standard error are: no file of the run may be one of them.
struct Console {
  bool known;            // the system told
  std::uint64_t device;  // which file it is
  std::uint64_t inode;   // (see `device`)
};
Console standard_output = {false, 0, 0};
Console standard_error = {false, 0, 0};

// The transfer under way, for the diagnostic's layout line.
struct Transfer {
  enum Kind : unsigned char { kNone, kFormattedOut, kListOut, kFormattedIn } kind;  // which transfer
  std::span<const Out> out;     // its layout, for kFormattedOut
  std::span<const Item> items;  // its items, for kListOut
  std::span<const In> in;       // its layout, for kFormattedIn
};
Transfer current = {Transfer::kNone, {}, {}, {}};

// One failure, as the diagnostic reports it.
struct Failure {
  const char* operation;     // what was being done: "open", "fmt", ...
  const char* cause;         // the layer's message or the system's reason
  int unit;                  // the unit concerned
  std::string_view name;     // the name to show, empty for "(unnamed)"
  int direction;             // 1 lately writing, 0 lately reading, -1 not connected
  long lines;                // lines the unit had transferred
  const Content* content;    // what the unit's file must hold, null when untold
  bool created;              // the file did not exist before the unit opened it
};

bool started = false;     // start() has run
bool closed_all = false;  // close all has run

[[noreturn]] void end_run(std::string_view said, int status);
[[noreturn]] void die_of_signal(Signal signal);

// Interrupts and the other requests wait for a line boundary; a fault cannot.
bool is_request(Signal signal) { return signal != Signal::kFloatingPoint && signal != Signal::kAbort; }

void check_signal() {
  if (watch.pending != 0 && watch.dying == 0) die_of_signal(static_cast<Signal>(watch.pending - 1));
}

// ---- diagnostics: a fixed buffer, no allocation, safe on every path ----

struct Text {
  char data[2048];   // the lines so far
  std::size_t size;  // bytes of `data`
  // Each line feed is written as the platform's line end.
  void add(std::string_view s) {
    for (char c : s) {
      if (c == '\n') {
        for (char end : kLineEnd) put(end);
      } else {
        put(c);
      }
    }
  }
  void put(char c) {
    if (size < sizeof data) data[size++] = c;
  }
  void add_number(long long value) {
    char digits[kIntegerWidth];
    add({digits, format_integer(value, digits)});
  }
  // Shows control bytes as escapes, so a name can neither hide nor move the cursor.
  void add_visible(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (char c : s) {
      auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        add("\\0");
      } else if (byte < 0x20 || byte == 0x7f) {
        const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        add({escape, 4});
      } else {
        add({&c, 1});
      }
    }
  }
};

void describe_transfer(Text& text) {
  auto separate = [&text](bool& first) {
    if (!first) text.add(", ");
    first = false;
  };
  bool first = true;
  switch (current.kind) {
    case Transfer::kNone:
      return;
    case Transfer::kFormattedOut:
      text.add("layout of the formatted line: ");
      for (const Out& element : current.out) {
        separate(first);
        if (element.kind == Out::kField) {
          text.add("field(");
          text.add_number(static_cast<long long>(element.text.size()));
          text.add(")");
        } else {
          text.add("\"");
          std::string_view shown = element.text.substr(0, 24);
          text.add_visible(shown);
          text.add(shown.size() < element.text.size() ? "...\"" : "\"");
        }
      }
      break;
    case Transfer::kListOut:
      text.add("items of the list line: ");
      for (const Item& item : current.items) {
        separate(first);
        if (item.kind == Item::kText) {
          text.add("text(");
          text.add_number(static_cast<long long>(item.text.size()));
          text.add(")");
        } else {
          text.add("integer");
        }
      }
      break;
    case Transfer::kFormattedIn:
      text.add("layout of the line read: ");
      for (const In& element : current.in) {
        separate(first);
        text.add(element.kind == In::kField ? "field(" : "skip(");
        text.add_number(static_cast<long long>(element.width));
        text.add(")");
      }
      break;
  }
  text.add("\n");
}

// The end of a file told to hold more: what was there, and what it must hold.
void describe_end(Text& text, const Failure& failure) {
  const Content& content = *failure.content;
  if (failure.created) {
    text.add_visible(failure.name);
    text.add(" did not exist and was created empty\n");
  } else if (failure.lines == 0) {
    text.add_visible(failure.name);
    text.add(" is empty\n");
  } else {
    text.add("line ");
    text.add_number(failure.lines + 1);
    text.add(" is missing or cut short; ");
    text.add(content.counted);
    text.add(" found: ");
    text.add_number(failure.lines > content.uncounted ? failure.lines - content.uncounted : 0);
    text.add("\n");
  }
  text.add_visible(failure.name);
  text.add(" must hold ");
  text.add(content.holds);
  text.add("\n");
}

// The diagnostic: "operation: cause", the apparent state, then either what a file told to hold
// more lacks, or the layout under way and the direction.
std::string_view describe(const Failure& failure) {
  static Text text;
  text.size = 0;
  text.add(failure.operation);
  text.add(": ");
  text.add(failure.cause);
  text.add("\napparent state: unit ");
  text.add_number(failure.unit);
  if (failure.name.empty()) {
    text.add(" (unnamed)\n");
  } else {
    text.add(" named ");
    text.add_visible(failure.name);
    text.add("\n");
  }
  if (failure.content != nullptr && !failure.name.empty() && std::string_view(failure.cause) == kEndOfFile) {
    describe_end(text, failure);
    return {text.data, text.size};
  }
  describe_transfer(text);
  if (failure.direction < 0) {
    text.add("lately neither read nor written: the unit was not connected\n");
  } else {
    const bool writing = failure.direction == 1;
    const bool transfer_writes = current.kind == Transfer::kFormattedOut || current.kind == Transfer::kListOut;
    text.add(writing ? "lately writing: " : "lately reading: ");
    if (current.kind != Transfer::kNone && transfer_writes == writing) {
      text.add("line ");
      text.add_number(failure.lines + 1);
      text.add(writing ? " of the file was being written\n" : " of the file was being read\n");
    } else {
      text.add_number(failure.lines);
      text.add(writing ? " lines written, then " : " lines read, then ");
      if (current.kind == Transfer::kNone) {
        text.add("the unit was closed\n");
      } else {
        text.add(transfer_writes ? "a write began\n" : "a read began\n");
      }
    }
  }
  return {text.data, text.size};
}

void report(const Failure& failure) { write_bounded(kStandardError, describe(failure)); }

std::string_view name_of(const Unit& unit) {
  return unit.named ? std::string_view(unit.name, unit.name_length) : std::string_view();
}

// A failure on a unit, with the unit's state as it is now.
Failure failure_on(int number, const char* operation, const char* cause) {
  const Unit& unit = units[number];
  if (unit.file.handle < 0) return {operation, cause, number, {}, -1, 0, nullptr, false};
  const Content* content = unit.content.holds.empty() ? nullptr : &unit.content;
  return {operation, cause, number, name_of(unit), unit.writing ? 1 : 0, unit.lines, content, unit.created};
}

// A failure on a unit that is not connected, under the name it was to have.
Failure failure_unconnected(int number, const char* operation, const char* cause, std::string_view name) {
  return {operation, cause, number, name, -1, 0, nullptr, false};
}

[[noreturn]] void die(const Failure& failure) { end_run(describe(failure), kFailureStatus); }

// A failed flush: the cut before the writing, or the write itself.
Failure flush_failure(int number, const char* operation, int error) {
  if (error == kCutFailed) return failure_on(number, "endfile", "truncation failed in endfile");
  return failure_on(number, operation, os.message(error));
}

// ---- the remembered sizes ----

bool same_file(const Unit& unit, std::uint64_t device, std::uint64_t inode) {
  return unit.file.handle >= 0 && unit.named && unit.device == device && unit.inode == inode;
}

// The unit begins to write its file: what any unit remembers or knows of that file's size may be wrong from now on.
void forget_size(int number) {
  const Unit& writer = units[number];
  if (!writer.named) return;
  for (int other = 0; other < kUnitCount; ++other) {
    LeftSize& left = left_sizes[other];
    if (left.size >= 0 && left.device == writer.device && left.inode == writer.inode) left.size = -1;
    Unit& unit = units[other];
    if (other != number && same_file(unit, writer.device, writer.inode)) unit.file.end = -1;
  }
}

// The unit closes a file it wrote, leaving it `size` bytes long; nothing is remembered while
// another connection that has written the file is still open.
void remember_size(int number, std::int64_t size) {
  const Unit& closing = units[number];
  for (int other = 0; other < kUnitCount; ++other) {
    const Unit& unit = units[other];
    if (other != number && same_file(unit, closing.device, closing.inode) && unit.file.wrote) return;
  }
  LeftSize& left = left_sizes[number];
  std::memcpy(left.name, closing.name, closing.name_length);
  left.name[closing.name_length] = '\0';
  left.name_length = closing.name_length;
  left.size = size;
  left.device = closing.device;
  left.inode = closing.inode;
}

// What some unit remembers of the file `name`, or null.
const LeftSize* remembered(std::string_view name) {
  for (const LeftSize& left : left_sizes) {
    if (left.size >= 0 && std::string_view(left.name, left.name_length) == name) return &left;
  }
  return nullptr;
}

// ---- connect and disconnect ----

// Records the connection of a unit whose file was just opened.
void connect(int number, Access access, std::string_view name) {
  Unit& unit = units[number];
  unit.named = !name.empty();
  if (!name.empty()) std::memcpy(unit.name, name.data(), name.size());
  unit.name[name.size()] = '\0';
  unit.name_length = name.size();
  unit.access = access;
  unit.writing = access == Access::kWrite;
  unit.at_eof = false;
  unit.lines = 0;
  unit.created = false;
  unit.device = 0;
  unit.inode = 0;
}

void connect_console(int number, int handle, Access access, bool every_line) {
  FileStatus status;
  const bool known = units[number].file.attach_console(handle, access != Access::kRead, every_line, status);
  connect(number, access, {});
  if (known && handle != kStandardInput) {
    (handle == kStandardOutput ? standard_output : standard_error) = {true, status.device, status.inode};
  }
}

// Connects a named file just opened by the open rule, after one look at what it is (none for a
// file a unit lately left: what it remembers holds). Its size tells the cut before writing. A
// file that is standard output or standard error is refused: the run would write into its own
// console. A file that is not a regular file (a FIFO, a device) is read through a handle for
// reading only, so that the end of a FIFO is seen; writing opens it for update.
void connect_file(int number, Access access, std::string_view name, const char* path, const char* operation) {
  Unit& unit = units[number];
  File& file = unit.file;
  FileStatus status = {FileKind::kRegular, -1, 0, 0};
  if (const LeftSize* left = remembered(name)) {
    status = {FileKind::kRegular, left->size, left->device, left->inode};
  } else if (os.status(file.handle, &status) != 0) {
    const int error = errno;
    file.close();
    die(failure_unconnected(number, operation, os.message(error), name));
  }
  const char* refusal = nullptr;
  if (standard_output.known && status.device == standard_output.device && status.inode == standard_output.inode) {
    refusal = "the same file as standard output";
  } else if (standard_error.known && status.device == standard_error.device &&
             status.inode == standard_error.inode) {
    refusal = "the same file as standard error";
  }
  if (refusal != nullptr) {
    file.close();
    die(failure_unconnected(number, operation, refusal, name));
  }
  if (status.kind != FileKind::kRegular) {
    file.special = true;
    if (access == Access::kReadWrite && file.reopen(path, OpenMode::kRead, 0)) access = Access::kRead;
  } else {
    file.end = status.size;
  }
  connect(number, access, name);
  unit.device = status.device;
  unit.inode = status.inode;
}

// Opens `path` by the open rule: update, else read only, else create; false with errno when all fail.
// Creating with the first attempt spares a failing call for every new file: a new file opened for
// update behaves as one created for writing. An existing file that may only be written is opened
// without being emptied: like every other file, it is cut only once something was written to it.
bool open_by_rule(File& file, const char* path, Access& access) {
  if (file.open(path, OpenMode::kUpdateOrCreate)) {
    access = Access::kReadWrite;
    return true;
  }
  if (file.open(path, OpenMode::kRead)) {
    access = Access::kRead;
    return true;
  }
  access = Access::kWrite;
  return file.open(path, OpenMode::kWriteOrCreate);
}

// Flushes, cuts and disconnects a unit; false with `failure` filled when something failed.
bool disconnect(int number, Failure& failure) {
  Unit& unit = units[number];
  File& file = unit.file;
  if (file.handle < 0) return true;
  bool ok = true;
  failure = failure_on(number, "close", "");
  if (int error = file.finish_output(); error != 0) {
    failure = flush_failure(number, "close", error);
    if (error == ETIMEDOUT) {
      failure.cause = unit.named ? "the file took no output; gave up" : "the console took no output; gave up";
    }
    ok = false;
  }
  // A file is cut where its writing stopped; a file nothing was written to is left as it is.
  if (unit.writing && file.wrote) {
    std::int64_t size_left = -1;
    if (!file.cut(size_left)) {
      if (ok) {  // a write that failed first is the failure to report
        failure.operation = "endfile";
        failure.cause = "truncation failed in endfile";
      }
      ok = false;
    } else if (unit.named && size_left >= 0) {
      remember_size(number, size_left);
    }
  }
  if (int error = file.close(); error != 0 && ok) {
    failure.cause = os.message(error);
    ok = false;
  }
  unit.named = false;
  return ok;
}

// Closes every unit, files before the console; reports each failure. False when any failed.
bool close_every_unit() {
  if (closed_all) return true;
  closed_all = true;
  current.kind = Transfer::kNone;
  bool ok = true;
  for (int pass = 0; pass < 2; ++pass) {
    for (int number = 0; number < kUnitCount; ++number) {
      if (units[number].file.handle < 0 || units[number].named != (pass == 0)) continue;
      Failure failure;
      if (!disconnect(number, failure)) {
        report(failure);
        ok = false;
      }
    }
  }
  return ok;
}

// ---- the one way out ----

// Says what there is to say on standard error, closes every unit, and ends the process.
[[noreturn]] void end_run(std::string_view said, int status) {
  watch.dying = 1;
  write_bounded(kStandardError, said);
  close_every_unit();
  process.exit(status);
  __builtin_trap();  // not reached: exit does not return
}

// The notice for each signal: the layer's own words for four, the system's for the others.
const char* notice_of(Signal signal) {
  switch (signal) {
    case Signal::kInterrupt: return "Interrupt";
    case Signal::kTerminate: return "Killed";
    case Signal::kFloatingPoint: return "Floating Exception";
    case Signal::kAbort: return "IOT Trap";
    default: break;
  }
  const char* description = process.description(signal);
  return description != nullptr ? description : "Killed";
}

[[noreturn]] void die_of_signal(Signal signal) {
  static Text notice;
  notice.size = 0;
  notice.add(notice_of(signal));
  notice.add("\n");
  end_run({notice.data, notice.size}, is_request(signal) ? kInterruptStatus : kFailureStatus);
}

// A signal sent from outside is only recorded: the process ends at its next line boundary,
// with every buffer whole. Only when the main flow sits in a console write that may never
// return does it end here: what that write took is unknown, so the console's held bytes
// are dropped; the files are whole.
void defer_signal(Signal signal) {
  watch.pending = static_cast<int>(signal) + 1;
  File* blocked = watch.blocked;
  if (blocked != nullptr && watch.dying == 0) {
    blocked->failed = true;
    die_of_signal(signal);
  }
}

// A floating-point exception or an abort raised by the process itself cannot wait: returning
// would run the faulting instruction again, or let abort() end the process uncut. One sent from
// outside waits like a request; on the way out, any that waits is passed over: the run is
// already ending, and close all goes on.
void on_signal(Signal signal, bool from_outside) {
  if (is_request(signal) || from_outside) {
    defer_signal(signal);
    return;
  }
  if (watch.dying != 0) {
    closed_all = true;  // the fault came on the way out: no second try at closing
    end_run({}, kFailureStatus);
  }
  die_of_signal(signal);
}

void close_all_at_exit() {
  if (!close_every_unit()) end_run({}, kFailureStatus);
}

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
  check_signal();
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, names.operation, "illegal unit number", {}));
  Unit& unit = units[number];
  if (unit.file.handle >= 0) return unit;
  char name[5 + kIntegerWidth + 1] = "fort.";
  const std::size_t length = 5 + format_integer(number, name + 5);
  name[length] = '\0';
  Access access;
  if (!open_by_rule(unit.file, name, access)) {
    die(failure_unconnected(number, names.unconnected, names.unconnected_cause, {name, length}));
  }
  connect_file(number, access, {name, length}, name, "open");
  return unit;
}

// Reopens the unit's file as `mode` at `position`; false when that fails.
bool reopen(Unit& unit, OpenMode mode, Access access, std::int64_t position) {
  if (!unit.named || !unit.file.reopen(unit.name, mode, position)) return false;
  unit.access = access;
  return true;
}

void begin_writing(int number, const char* start_operation) {
  Unit& unit = units[number];
  if (!unit.file.wrote) forget_size(number);
  if (unit.writing) return;
  File& file = unit.file;
  const std::int64_t position = file.reading_position();
  if ((unit.access == Access::kRead && !reopen(unit, OpenMode::kUpdate, Access::kReadWrite, position)) ||
      !file.move_to(position)) {
    die(failure_on(number, start_operation, "can't write file"));
  }
  unit.writing = true;
}

void begin_reading(int number) {
  Unit& unit = units[number];
  if (!unit.writing) return;
  if (int error = unit.file.flush(); error != 0) die(flush_failure(number, "read start", error));
  const std::int64_t position = unit.file.offset;
  if (unit.access == Access::kWrite && !reopen(unit, OpenMode::kUpdate, Access::kReadWrite, position) &&
      !reopen(unit, OpenMode::kRead, Access::kRead, position)) {
    die(failure_on(number, "read start", "can't read file"));
  }
  unit.writing = false;
}

// One output line: the unit made ready to write, the line assembled in its buffer, handed on when due.
void write_line(int number, const TransferNames& names, const Transfer& transfer) {
  Unit& unit = unit_for_transfer(number, names);
  current = transfer;
  begin_writing(number, names.start);
  const bool list = transfer.kind == Transfer::kListOut;
  Buffer* buffer = unit.file.room(list ? list_length_bound(transfer.items) : formatted_length(transfer.out));
  if (buffer == nullptr) die(failure_on(number, "malloc failure", "out of free space"));
  if (list) {
    append_list(*buffer, transfer.items);
  } else {
    append_formatted(*buffer, transfer.out);
  }
  if (int error = unit.file.end_line(); error != 0) die(flush_failure(number, names.operation, error));
  ++unit.lines;
  current.kind = Transfer::kNone;
}

}  // namespace

void start() {
  if (started) return;
  started = true;
  watch.act = check_signal;
  const int reserved = os.reserve_standard_handles();
  for (int k = 0; k < kSignalCount; ++k) {
    const auto signal = static_cast<Signal>(k);
    // A request ignored when the program starts (nohup, a background job) stays ignored.
    if (is_request(signal) && process.is_ignored(signal)) continue;
    process.catch_signal(signal, on_signal);
  }
  // A closed pipe on standard output, or a write past the limit on file sizes, is a failed
  // write, reported like any other.
  process.ignore_broken_pipe();
  process.ignore_size_limit();
  connect_console(0, kStandardError, Access::kWrite, true);
  connect_console(5, kStandardInput, Access::kRead, false);
  // A standard output that was closed takes no byte: its first line fails at once, before any
  // file of the run is written.
  connect_console(6, kStandardOutput, Access::kWrite, (reserved & (1 << kStandardOutput)) != 0);
  process.at_exit(close_all_at_exit);
}

void open(int number, std::string_view name_field) {
  check_signal();
  std::string_view name = name_field;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, "open", "illegal unit number", name));
  Unit& unit = units[number];
  if (unit.file.handle >= 0) {
    if (unit.named && name_field == name_of(unit)) return;
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  if (name.empty()) die(failure_unconnected(number, "open", "null file name", {}));
  if (const char* cause = refused_name_cause(name)) die(failure_unconnected(number, "open", cause, name));
  if (name.size() > kNameMax) die(failure_unconnected(number, "open", os.message(ENAMETOOLONG), name.substr(0, kNameMax)));
  char path[kNameMax + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  // Only a unit told what its file must hold asks whether the file is there: one question per open.
  const bool existed = unit.content.holds.empty() || os.exists(path);
  Access access;
  if (!open_by_rule(unit.file, path, access)) die(failure_unconnected(number, "open", os.message(errno), name));
  connect_file(number, access, name, path, "open");
  unit.created = !existed;
}

void expect(int number, const Content& content) {
  if (number >= 0 && number < kUnitCount) units[number].content = content;
}

void write_formatted(int number, std::initializer_list<Out> layout) {
  write_line(number, kFormattedOutNames, {Transfer::kFormattedOut, layout, {}, {}});
}

void write_list(int number, std::initializer_list<Item> items) {
  write_line(number, kListOutNames, {Transfer::kListOut, {}, items, {}});
}

void read_formatted(int number, std::initializer_list<In> layout) {
  Unit& unit = unit_for_transfer(number, kFormattedInNames);
  current = {Transfer::kFormattedIn, {}, {}, layout};
  if (unit.at_eof) die(failure_on(number, "read start", kEndOfFile));
  begin_reading(number);
  switch (unit.file.read_line(layout)) {
    case LineRead::kLine: break;
    case LineRead::kLastLine: unit.at_eof = true; break;
    case LineRead::kEnd: die(failure_on(number, kFormattedInNames.operation, kEndOfFile));
    case LineRead::kFailed: die(failure_on(number, kFormattedInNames.operation, os.message(errno)));
  }
  ++unit.lines;
  current.kind = Transfer::kNone;
}

void close(int number) {
  check_signal();
  if (number < 0 || number >= kUnitCount) return;
  Failure failure;
  if (!disconnect(number, failure)) die(failure);
}

}  // namespace records

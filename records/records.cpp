#include "records/records.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/os.hpp"

namespace records {

namespace {

constexpr std::size_t kBlock = 64 * 1024;      // files and pipes are written in blocks of at least this
constexpr std::size_t kReadChunk = 64 * 1024;  // bytes asked of each read
constexpr std::size_t kNameMax = 255;          // longest file name (one path component)
constexpr int kConsoleWaitMs = 1000;           // how long a dying process waits for the console
constexpr std::size_t kConsoleChunk = PIPE_BUF; // bytes a pipe that polled writable takes without blocking

enum class Access : unsigned char { kRead, kWrite, kReadWrite };

struct Unit {
  int fd;                          // connected descriptor, -1 when unconnected
  bool named;                      // connected to a named file, not to a console stream
  char name[kNameMax + 1];         // the file's name, NUL-terminated
  std::size_t name_length;         // bytes of `name`
  Access access;                   // what the descriptor was opened for
  bool writing;                    // the last transfer was a write
  bool at_eof;                     // a read met the end of the file; every later read fails
  bool line_flush;                 // every line is handed to the system at once (terminal, stderr)
  bool may_block;                  // a console stream that is not a regular file (pipe, terminal)
  bool failed;                     // a write failed; the bytes still held are dropped
  bool wrote;                      // a line was written through this connection: the file is cut on close
  off_t offset;                    // the descriptor's offset, as this layer moved it
  off_t high_water;                // furthest offset written through this connection
  off_t known_size;                // the file's size when opened, -1 when not known
  long lines;                      // lines transferred since connected
  Buffer out;                      // bytes written but not yet handed to the system
  Buffer in;                       // bytes read from the system
  std::size_t in_next;             // first byte of `in` not yet consumed
  char left_name[kNameMax + 1];    // the file this unit last wrote and closed
  std::size_t left_name_length;    // bytes of `left_name`
  off_t left_size;                 // the size it left that file at, -1 when not known
};

Unit units[kUnitCount];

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
};

volatile sig_atomic_t pending_signal = 0;   // an interrupt or termination request not yet acted on
volatile sig_atomic_t blocking_unit = -1;   // console unit inside a write that may block, else -1
volatile sig_atomic_t dying = 0;            // the process is on its way out
bool started = false;                       // start() has run
bool closed_all = false;                    // close all has run

[[noreturn]] void die(const Failure& failure);
[[noreturn]] void die_of_signal(int signal_number);

void check_signal() {
  if (pending_signal != 0 && dying == 0) die_of_signal(pending_signal);
}

// ---- diagnostics: a fixed buffer, no allocation, safe on every path ----

struct Text {
  char data[2048];   // the lines so far
  std::size_t size;  // bytes of `data`
  void add(std::string_view s) {
    for (char c : s) {
      if (size < sizeof data) data[size++] = c;
    }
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

// Waits until `fd` takes output; false when it has not within the console wait.
bool console_ready(int fd) {
  struct pollfd ready = {fd, POLLOUT, 0};
  for (;;) {
    int r = ::poll(&ready, 1, kConsoleWaitMs);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

// Writes to the console on the way out: gives up rather than block forever.
void console_write(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    if (!console_ready(fd)) return;
    ssize_t r = os.write(fd, bytes, count);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += r;
    count -= static_cast<std::size_t>(r);
  }
}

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

// The diagnostic: "operation: cause", the apparent state, the layout under way, the direction.
void report(const Failure& failure) {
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
  console_write(STDERR_FILENO, text.data, text.size);
}

std::string_view name_of(const Unit& unit) {
  return unit.named ? std::string_view(unit.name, unit.name_length) : std::string_view();
}

// A failure on a unit, with the unit's state as it is now.
Failure failure_on(int number, const char* operation, const char* cause) {
  const Unit& unit = units[number];
  if (unit.fd < 0) return {operation, cause, number, {}, -1, 0};
  return {operation, cause, number, name_of(unit), unit.writing ? 1 : 0, unit.lines};
}

// A failure on a unit that is not connected, under the name it was to have.
Failure failure_unconnected(int number, const char* operation, const char* cause, std::string_view name) {
  return {operation, cause, number, name, -1, 0};
}

// ---- system calls, each retried when a signal interrupted it ----

int sys_open(const char* path, int flags) {
  for (;;) {
    int fd = os.open(path, flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    check_signal();
  }
}

void drop_front(Buffer& buffer, std::size_t count) {
  if (count == 0) return;
  std::memmove(buffer.data, buffer.data + count, buffer.size - count);
  buffer.size -= count;
}

// Hands the unit's held bytes to the system; 0, or the errno of the failed write.
int flush(int number) {
  Unit& unit = units[number];
  std::size_t done = 0;
  while (done < unit.out.size) {
    if (dying != 0 && unit.may_block && !console_ready(unit.fd)) {
      unit.out.size = 0;
      return ETIMEDOUT;
    }
    if (unit.may_block && dying == 0) {
      // A signal that lands from here on ends the process from its handler.
      blocking_unit = number;
      if (pending_signal != 0) {
        blocking_unit = -1;
        drop_front(unit.out, done);
        check_signal();
      }
    }
    std::size_t count = unit.out.size - done;
    // On the way out a console takes no more than it can without blocking.
    if (dying != 0 && unit.may_block && count > kConsoleChunk) count = kConsoleChunk;
    ssize_t r = os.write(unit.fd, unit.out.data + done, count);
    blocking_unit = -1;
    if (r < 0) {
      int error = errno;
      drop_front(unit.out, done);
      if (error == EINTR) {
        done = 0;
        check_signal();
        continue;
      }
      return error;
    }
    done += static_cast<std::size_t>(r);
    unit.offset += r;
    if (unit.offset > unit.high_water) unit.high_water = unit.offset;
    if (done < unit.out.size && pending_signal != 0) {
      drop_front(unit.out, done);
      done = 0;
      check_signal();
    }
  }
  unit.out.size = 0;
  return 0;
}

// Reads more bytes into the unit's input buffer; the count, 0 at end of file, -1 with errno.
ssize_t fill(Unit& unit) {
  if (unit.in_next == unit.in.size) {
    unit.in.size = 0;
    unit.in_next = 0;
  } else if (unit.in_next > 0) {
    drop_front(unit.in, unit.in_next);
    unit.in_next = 0;
  }
  if (!reserve(unit.in, kReadChunk)) {
    errno = ENOMEM;
    return -1;
  }
  for (;;) {
    ssize_t r = os.read(unit.fd, unit.in.data + unit.in.size, unit.in.capacity - unit.in.size);
    if (r >= 0) {
      unit.in.size += static_cast<std::size_t>(r);
      unit.offset += r;
      return r;
    }
    if (errno != EINTR) return -1;
    check_signal();
  }
}

// ---- connect and disconnect ----

void forget_left_size(std::string_view name) {
  for (Unit& other : units) {
    if (other.left_size >= 0 && std::string_view(other.left_name, other.left_name_length) == name) {
      other.left_size = -1;
    }
  }
}

void connect(int number, int fd, Access access, std::string_view name) {
  Unit& unit = units[number];
  unit.fd = fd;
  unit.named = !name.empty();
  if (!name.empty()) std::memcpy(unit.name, name.data(), name.size());
  unit.name[name.size()] = '\0';
  unit.name_length = name.size();
  unit.access = access;
  unit.writing = access == Access::kWrite;
  unit.at_eof = false;
  unit.line_flush = false;
  unit.may_block = false;
  unit.failed = false;
  unit.wrote = false;
  unit.offset = 0;
  unit.high_water = 0;
  unit.known_size =
      unit.named && unit.left_size >= 0 && std::string_view(unit.left_name, unit.left_name_length) == name
          ? unit.left_size
          : -1;
  unit.lines = 0;
  unit.out.size = 0;
  unit.in.size = 0;
  unit.in_next = 0;
}

// Opens `path` by the open rule: update, else read only, else create; -1 with errno when all fail.
// Creating with the first attempt spares a failing call for every new file: a new file opened for
// update behaves as one created for writing. An existing file that may only be written is opened
// without being emptied: like every other file, it is cut only once something was written to it.
int open_by_rule(const char* path, Access& access) {
  int fd = sys_open(path, O_RDWR | O_CREAT);
  if (fd >= 0) {
    access = Access::kReadWrite;
    return fd;
  }
  fd = sys_open(path, O_RDONLY);
  if (fd >= 0) {
    access = Access::kRead;
    return fd;
  }
  fd = sys_open(path, O_WRONLY | O_CREAT);
  access = Access::kWrite;
  return fd;
}

// Flushes, cuts and disconnects a unit; false with `failure` filled when something failed.
bool disconnect(int number, Failure& failure) {
  Unit& unit = units[number];
  if (unit.fd < 0) return true;
  bool ok = true;
  failure = failure_on(number, "close", "");
  if (unit.writing && !unit.failed && unit.out.size > 0) {
    int error = flush(number);
    if (error != 0) {
      failure.cause = error == ETIMEDOUT ? "the console took no output; gave up" : std::strerror(error);
      unit.failed = true;
      ok = false;
    }
  }
  unit.out.size = 0;
  // A file is cut where its writing stopped, after a failed write too: what it holds beyond the
  // bytes this connection wrote is old content. A file nothing was written to is left as it is.
  if (unit.writing && unit.wrote) {
    off_t position = unit.offset;
    off_t end = -1;  // the file's end, when it is a regular file
    struct stat status;
    if (unit.named && unit.known_size >= 0) {
      end = unit.known_size > unit.high_water ? unit.known_size : unit.high_water;
    } else if (os.fstat(unit.fd, &status) == 0) {
      if (S_ISREG(status.st_mode)) end = status.st_size;
      // A console stream shares its offset with others: take it from the system.
      if (end >= 0 && !unit.named) position = os.lseek(unit.fd, 0, SEEK_CUR);
    } else if (unit.named) {
      end = position + 1;  // cannot tell: let the cut find out
    }
    if (position >= 0 && end > position && os.ftruncate(unit.fd, position) != 0) {
      if (ok) {  // a write that failed first is the failure to report
        failure.operation = "endfile";
        failure.cause = "truncation failed in endfile";
      }
      ok = false;
    } else if (unit.named && end >= 0 && position >= 0) {
      std::memcpy(unit.left_name, unit.name, unit.name_length + 1);
      unit.left_name_length = unit.name_length;
      unit.left_size = position;
    }
  }
  if (unit.named && os.close(unit.fd) != 0 && errno != EINTR && ok) {
    failure.cause = std::strerror(errno);
    ok = false;
  }
  unit.fd = -1;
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
      if (units[number].fd < 0 || units[number].named != (pass == 0)) continue;
      Failure failure;
      if (!disconnect(number, failure)) {
        report(failure);
        ok = false;
      }
    }
  }
  return ok;
}

[[noreturn]] void die(const Failure& failure) {
  dying = 1;
  report(failure);
  close_every_unit();
  _exit(kFailureStatus);
}

[[noreturn]] void die_with_notice(const char* notice, int status) {
  dying = 1;
  console_write(STDERR_FILENO, notice, std::strlen(notice));
  close_every_unit();
  _exit(status);
}

[[noreturn]] void die_of_signal(int signal_number) {
  switch (signal_number) {
    case SIGINT: die_with_notice("Interrupt\n", kInterruptStatus);
    case SIGFPE: die_with_notice("Floating Exception\n", kFailureStatus);
    case SIGABRT: die_with_notice("IOT Trap\n", kFailureStatus);
    default: die_with_notice("Killed\n", kInterruptStatus);
  }
}

// A signal sent from outside is only recorded: the process ends at its next line boundary,
// with every buffer whole. Only when the main flow sits in a console write that may never
// return does it end here: what that write took is unknown, so the console's held bytes
// are dropped; the files are whole.
void defer_signal(int signal_number) {
  pending_signal = signal_number;
  int number = blocking_unit;
  if (number >= 0 && dying == 0) {
    units[number].failed = true;
    die_of_signal(signal_number);
  }
}

extern "C" void on_request_signal(int signal_number, siginfo_t*, void*) { defer_signal(signal_number); }

// A floating-point exception or an abort raised by the process itself cannot wait: returning
// would run the faulting instruction again, or let abort() end the process uncut.
extern "C" void on_fault_signal(int signal_number, siginfo_t* info, void*) {
  const bool sent_from_outside = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
  if (sent_from_outside && dying == 0) {
    defer_signal(signal_number);
    return;
  }
  if (dying != 0) _exit(kFailureStatus);
  die_of_signal(signal_number);
}

extern "C" void close_all_at_exit() {
  if (!close_every_unit()) _exit(kFailureStatus);
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked write returns so the signal is seen
  sigaction(signal_number, &action, nullptr);
}

// ---- the checks every transfer begins with ----

Unit& unit_for_transfer(int number, const char* operation, const char* unconnected_operation,
                        const char* unconnected_cause) {
  check_signal();
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, operation, "illegal unit number", {}));
  Unit& unit = units[number];
  if (unit.fd >= 0) return unit;
  char name[16] = "fort.";
  std::size_t length = 5;
  if (number >= 10) name[length++] = static_cast<char>('0' + number / 10);
  name[length++] = static_cast<char>('0' + number % 10);
  name[length] = '\0';
  Access access;
  int fd = open_by_rule(name, access);
  if (fd < 0) die(failure_unconnected(number, unconnected_operation, unconnected_cause, {name, length}));
  connect(number, fd, access, {name, length});
  return unit;
}

// Reopens the unit's file with `flags` at its current position; false when that fails.
bool reopen(Unit& unit, int flags, Access access, off_t position) {
  if (!unit.named) return false;
  int fd = sys_open(unit.name, flags);
  if (fd < 0) return false;
  if (os.lseek(fd, position, SEEK_SET) < 0) {
    os.close(fd);
    return false;
  }
  os.close(unit.fd);
  unit.fd = fd;
  unit.access = access;
  unit.offset = position;
  return true;
}

void begin_writing(int number, const char* start_operation) {
  Unit& unit = units[number];
  if (unit.writing) return;
  off_t position = unit.offset - static_cast<off_t>(unit.in.size - unit.in_next);
  Failure failure = failure_on(number, start_operation, "can't write file");
  if (unit.access == Access::kRead) {
    if (!reopen(unit, O_RDWR, Access::kReadWrite, position)) die(failure);
  } else if (position != unit.offset) {
    if (os.lseek(unit.fd, position, SEEK_SET) < 0) die(failure);
    unit.offset = position;
  }
  unit.in.size = 0;
  unit.in_next = 0;
  unit.writing = true;
  if (unit.named) forget_left_size({unit.name, unit.name_length});
}

void begin_reading(int number) {
  Unit& unit = units[number];
  if (!unit.writing) return;
  Failure failure = failure_on(number, "read start", "can't read file");
  if (int error = flush(number); error != 0) {
    unit.failed = true;
    die(failure_on(number, "read start", std::strerror(error)));
  }
  if (unit.access == Access::kWrite) {
    if (!reopen(unit, O_RDWR, Access::kReadWrite, unit.offset) &&
        !reopen(unit, O_RDONLY, Access::kRead, unit.offset)) {
      die(failure);
    }
  }
  unit.writing = false;
}

// Hands a finished line on: at once on a terminal or standard error, else in blocks.
void line_written(int number, const char* operation) {
  Unit& unit = units[number];
  unit.wrote = true;
  if (unit.line_flush || unit.out.size >= kBlock) {
    if (int error = flush(number); error != 0) {
      unit.failed = true;
      die(failure_on(number, operation, std::strerror(error)));
    }
  }
  ++unit.lines;
}

void connect_console(int number, int fd, Access access, bool line_flush) {
  connect(number, fd, access, {});
  Unit& unit = units[number];
  struct stat status;
  bool regular = os.fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  unit.may_block = !regular;
  unit.line_flush = line_flush || (access != Access::kRead && ::isatty(fd) == 1);
}

}  // namespace

void start() {
  if (started) return;
  started = true;
  for (Unit& unit : units) {
    unit.fd = -1;
    unit.left_size = -1;
  }
  struct sigaction old;
  if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler != SIG_IGN) install(SIGINT, on_request_signal);
  install(SIGTERM, on_request_signal);
  install(SIGFPE, on_fault_signal);
  install(SIGABRT, on_fault_signal);
  // A closed pipe on standard output is a failed write, reported like any other.
  ::signal(SIGPIPE, SIG_IGN);
  connect_console(0, STDERR_FILENO, Access::kWrite, true);
  connect_console(5, STDIN_FILENO, Access::kRead, false);
  connect_console(6, STDOUT_FILENO, Access::kWrite, false);
  std::atexit(close_all_at_exit);
}

void open(int number, std::string_view name_field) {
  check_signal();
  std::string_view name = name_field;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, "open", "illegal unit number", name));
  Unit& unit = units[number];
  if (unit.fd >= 0) {
    if (unit.named && name_field == name_of(unit)) return;
    Failure failure;
    if (!disconnect(number, failure)) die(failure);
  }
  if (name.empty()) die(failure_unconnected(number, "open", "null file name", {}));
  if (name.find('\0') != std::string_view::npos) {
    die(failure_unconnected(number, "open", "the file name holds a NUL byte", name));
  }
  if (name.find('/') != std::string_view::npos) {
    die(failure_unconnected(number, "open", "the file name holds a '/': files are opened in the working folder only", name));
  }
  if (name.size() > kNameMax) die(failure_unconnected(number, "open", std::strerror(ENAMETOOLONG), name.substr(0, kNameMax)));
  char path[kNameMax + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  Access access;
  int fd = open_by_rule(path, access);
  if (fd < 0) die(failure_unconnected(number, "open", std::strerror(errno), name));
  connect(number, fd, access, name);
}

void write_formatted(int number, std::initializer_list<Out> layout) {
  Unit& unit = unit_for_transfer(number, "fmt", "sfe", "unit not connected");
  current = {Transfer::kFormattedOut, layout, {}, {}};
  begin_writing(number, "write start");
  if (!reserve(unit.out, formatted_length(layout))) {
    die(failure_on(number, "malloc failure", "out of free space"));
  }
  append_formatted(unit.out, layout);
  line_written(number, "fmt");
  current.kind = Transfer::kNone;
}

void write_list(int number, std::initializer_list<Item> items) {
  Unit& unit = unit_for_transfer(number, "lio", "lio", "formatted io not allowed");
  current = {Transfer::kListOut, {}, items, {}};
  begin_writing(number, "list output start");
  if (!reserve(unit.out, list_length_bound(items))) {
    die(failure_on(number, "malloc failure", "out of free space"));
  }
  append_list(unit.out, items);
  line_written(number, "lio");
  current.kind = Transfer::kNone;
}

void read_formatted(int number, std::initializer_list<In> layout) {
  Unit& unit = unit_for_transfer(number, "fmt", "sfe", "unit not connected");
  current = {Transfer::kFormattedIn, {}, {}, layout};
  if (unit.at_eof) die(failure_on(number, "read start", "end of file"));
  begin_reading(number);
  const std::size_t width = layout_width(layout);
  const std::size_t window = width + 1;  // enough to see a line end right after the layout
  bool end_of_file = false;
  for (;;) {
    const char* line = unit.in.data + unit.in_next;
    const std::size_t available = unit.in.size - unit.in_next;
    const std::size_t looked = available < window ? available : window;
    const void* found = looked > 0 ? std::memchr(line, '\n', looked) : nullptr;
    if (found != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - line);
      unit.in_next += length + 1;
      if (length > 0 && line[length - 1] == '\r') --length;  // CR LF is one line end
      split_line(line, length, layout);
      break;
    }
    if (available >= window || (end_of_file && available == width && width > 0)) {
      // The line holds every column the layout takes; pass over the rest of it.
      split_line(line, width, layout);
      unit.in_next += width;
      for (;;) {
        const char* rest = unit.in.data + unit.in_next;
        const std::size_t left = unit.in.size - unit.in_next;
        const void* end = left > 0 ? std::memchr(rest, '\n', left) : nullptr;
        if (end != nullptr) {
          unit.in_next += static_cast<std::size_t>(static_cast<const char*>(end) - rest) + 1;
          break;
        }
        unit.in_next = unit.in.size;
        ssize_t r = end_of_file ? 0 : fill(unit);
        if (r < 0) die(failure_on(number, "fmt", std::strerror(errno)));
        if (r == 0) {
          unit.at_eof = true;
          break;
        }
      }
      break;
    }
    if (end_of_file) die(failure_on(number, "fmt", "end of file"));
    ssize_t r = fill(unit);
    if (r < 0) die(failure_on(number, "fmt", std::strerror(errno)));
    end_of_file = r == 0;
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

void close_all() {
  if (!close_every_unit()) _exit(kFailureStatus);
}

}  // namespace records

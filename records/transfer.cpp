// The steps every transfer takes: the unit made ready (fort.N opened for an unconnected one), the
// change of direction, the line written or read, and what a reader has left.
#include "records/records.hpp"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "records/bytes/file.hpp"
#include "records/bytes/line.hpp"
#include "records/check.hpp"
#include "records/connection.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/sizes.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/units.hpp"
#include "records/write_access.hpp"
#include "records/written.hpp"

namespace records {

namespace {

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

// An unconnected unit connected to its fort.N; out of the way of every line on a connected one.
[[gnu::noinline]] Unit& connect_for_transfer(int number, const TransferNames& names) {
  Unit& unit = run_state.units[number];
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

inline Unit& unit_for_transfer(int number, const TransferNames& names) {
  act_on_signal();
  if (number < 0 || number >= kUnitCount) die(failure_unconnected(number, names.operation, "illegal unit number", {}));
  Unit& unit = run_state.units[number];
  if (unit.connected()) return unit;
  return connect_for_transfer(number, names);
}

// Reopens the unit's file as `mode` at `position`; false when that fails.
bool reopen(Unit& unit, OpenMode mode, Access access, std::int64_t position) {
  if (!unit.named || !unit.file.reopen(unit.name, mode, position)) return false;
  unit.access = access;
  return true;
}

void begin_writing(int number, const char* start_operation) {
  Unit& unit = run_state.units[number];
  if (!unit.file.output.wrote) {
    refuse_special_file(number);
    forget_sizes(number);
    if (unit.named && note_written(unit.id)) ++run_state.files_written;
  }
  if (unit.writing) return;
  File& file = unit.file;
  const std::int64_t position = file.reader.position(file.channel);
  // A regular file opened for reading only stays so until a byte of it must change
  // (with_write_access); each of its lines is compared as it comes, so that the first line that
  // changes it is refused at once, before the run goes on to other files; but for a unit that
  // holds its small writes back, whose last line alone counts. A check does the same with a file a
  // run could not have opened for writing (`other_error`), so it fails at the line the run would.
  unit.write_start = start_operation;
  if (unit.access == Access::kRead && !file.through_console && !run_state.holding.has(number) &&
      (!checking() || unit.other_error != 0)) {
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
  Unit& unit = run_state.units[number];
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
// The transfer under way is told to the diagnostic by its kind and the one layout of that kind;
// each kind has its own copy of the steps, so that a line pays for no choice between them.
template <Transfer::Kind kKind, typename Element, bool kAssembled = false>
[[gnu::always_inline]] inline void write_line(int number, const TransferNames& names, std::span<const Element> layout,
                std::string_view assembled = {}) {
  Unit& unit = unit_for_transfer(number, names);
  run_state.current.kind = kKind;
  if constexpr (kKind == Transfer::kListOut) {
    run_state.current.items = layout;
  } else {
    run_state.current.out = layout;
  }
  // Once the unit wrote a line and still writes, the next line begins nothing.
  if (!unit.file.output.wrote || !unit.writing) begin_writing(number, names.start);
  Buffer* buffer;
  if constexpr (kAssembled) {
    buffer = unit.file.output.room(assembled.size() + kLineEnd.size());
  } else if constexpr (kKind == Transfer::kListOut) {
    buffer = unit.file.output.room(list_length_bound(layout));
  } else {
    buffer = unit.file.output.room(formatted_length(layout));
  }
  if (buffer == nullptr) die(failure_on(number, "malloc failure", "out of free space"));
  if constexpr (kAssembled) {
    append_assembled(*buffer, assembled);
  } else if constexpr (kKind == Transfer::kListOut) {
    append_list(*buffer, layout);
  } else {
    append_formatted(*buffer, layout);
  }
  File& file = unit.file;
  if (int error = with_write_access(number, "write", [&file] { return file.end_line(); }); error != 0) {
    die(flush_failure(number, names.operation, error));
  }
  ++unit.lines;
  run_state.current.kind = Transfer::kNone;
}

}  // namespace

void write_formatted(int number, std::initializer_list<Out> layout) {
  write_line<Transfer::kFormattedOut, Out>(number, kFormattedOutNames, layout);
}

// ---- a formatted line assembled before ----
// Invariant: write_formatted_assembled() writes what write_formatted(layout) writes, through the
// same steps, the diagnostic telling the same layout, as long as `line` is the texts of `layout`
// one after another, as its callers build it from that very layout; a build with assertions on
// (the sanitized one) holds every such line against its layout.
void write_formatted_assembled(int number, std::initializer_list<Out> layout, std::string_view line) {
  assert(formatted_length(layout) == line.size() + kLineEnd.size() && [&] {
    std::size_t at = 0;
    for (const Out& element : layout) {
      if (line.substr(at, element.text.size()) != element.text) return false;
      at += element.text.size();
    }
    return true;
  }());
  write_line<Transfer::kFormattedOut, Out, true>(number, kFormattedOutNames, layout, line);
}

void write_list(int number, std::initializer_list<Item> items) {
  write_line<Transfer::kListOut, Item>(number, kListOutNames, items);
}

// ---- a list line assembled before ----
// Invariant: write_list_assembled() writes what write_list(items) writes, through the same steps,
// the diagnostic telling the same items, as long as `line` and a line end are the bytes
// append_list makes of `items`, as its callers build it to be; a build with assertions on (the
// sanitized one) holds every such line against what append_list makes.
void write_list_assembled(int number, std::initializer_list<Item> items, std::string_view line) {
  assert([&] {
    Buffer made;
    bool same = reserve(made, list_length_bound(items));
    if (same) {
      append_list(made, items);
      const std::string_view bytes(made.data, made.size);
      same = bytes.size() == line.size() + kLineEnd.size() && bytes.starts_with(line) && bytes.ends_with(kLineEnd);
    }
    std::free(made.data);
    return same;
  }());
  write_line<Transfer::kListOut, Item, true>(number, kListOutNames, items, line);
}

// ---- a block of lines assembled before ----
// Invariant: write_block() writes what the lines' own writes, one after another, write, through
// the same steps, as long as `block` is each line's bytes and a line end, as its callers build
// it. When the unit is connected and already writing, holds room for the whole block, and none
// of its lines would be due, none of those steps can fail nor reach the system: the steps left
// are the signal looked at before each line, its bytes put and its count (the block is copied
// whole at first, but its lines join the bytes held one by one); else each line goes
// through write_line, which fails, if at all, where the lines one by one would. A build with
// assertions on (the sanitized one) holds every line against its layout.
void write_block(int number, std::span<const BlockLine> lines, std::string_view block) {
  assert([&] {
    std::size_t at = 0;
    for (const BlockLine& line : lines) {
      Buffer made;
      bool same = line.out.empty() ? reserve(made, list_length_bound(line.items))
                                   : reserve(made, formatted_length(line.out));
      if (same) {
        if (line.out.empty()) {
          append_list(made, line.items);
        } else {
          append_formatted(made, line.out);
        }
        same = block.substr(at, made.size) == std::string_view(made.data, made.size) &&
               made.size == line.size + kLineEnd.size();
      }
      std::free(made.data);
      if (!same) return false;
      at += line.size + kLineEnd.size();
    }
    return at == block.size();
  }());
  act_on_signal();
  if (number >= 0 && number < kUnitCount) {
    Unit& unit = run_state.units[number];
    Output& output = unit.file.output;
    if (unit.connected() && unit.writing && output.wrote && output.holds_undue(block.size()) &&
        reserve(output.bytes, block.size())) {
      // The whole block is copied past the bytes held at once; each line joins them as its turn comes.
      std::memcpy(output.bytes.data + output.bytes.size, block.data(), block.size());
      bool first = true;
      for (const BlockLine& line : lines) {
        if (!first) act_on_signal();
        first = false;
        output.bytes.size += line.size + kLineEnd.size();
        ++unit.lines;
      }
      return;
    }
  }
  std::size_t at = 0;
  for (const BlockLine& line : lines) {
    if (line.out.empty()) {
      write_line<Transfer::kListOut, Item, true>(number, kListOutNames, line.items, block.substr(at, line.size));
    } else {
      write_line<Transfer::kFormattedOut, Out, true>(number, kFormattedOutNames, line.out, block.substr(at, line.size));
    }
    at += line.size + kLineEnd.size();
  }
}

std::size_t read_formatted(int number, std::initializer_list<In> layout) {
  Unit& unit = unit_for_transfer(number, kFormattedInNames);
  run_state.current = {Transfer::kFormattedIn, {}, {}, layout};
  if (unit.at_eof) die(failure_on(number, "read start", kEndOfFile));
  begin_reading(number);
  switch (unit.file.read_line(layout)) {
    case LineRead::kLine: break;
    case LineRead::kLastLine: unit.at_eof = true; break;
    case LineRead::kEnd: {
      Failure failure = failure_on(number, kFormattedInNames.operation, kEndOfFile);
      failure.cut_short = unit.file.reader.in.size - unit.file.reader.next;
      die(failure);
    }
    case LineRead::kFailed: die(failure_on(number, kFormattedInNames.operation, os.message(errno)));
    case LineRead::kUtf16: die(failure_on(number, kFormattedInNames.operation, kUtf16Text));
  }
  ++unit.lines;
  run_state.current.kind = Transfer::kNone;
  return unit.file.reader.columns;
}

LinesLeft lines_left(int number) {
  if (number < 0 || number >= kUnitCount) return {0, false};
  Unit& unit = run_state.units[number];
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

}  // namespace records

/*
 * Builds failure reports in two halves: the functions near the end copy a unit's state out of
 * run_state into a Failure, and the describe functions turn that, or their plain arguments, into
 * lines of text. The transfer under way is not part of a Failure: it is read from
 * run_state.current while the text is made, so a failure has to be described before that changes.
 * Each function returning text resets and fills a static buffer of its own and returns a view into
 * it, so a later call to the same function overwrites the earlier result. die() and refuse_open()
 * join both halves and hand the text to end_run().
 */
#include "records/diagnostic.hpp"

#include <cerrno>
#include <cstddef>

#include "records/ending.hpp"
#include "records/state.hpp"
#include "records/bytes/line.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"

namespace records {

namespace {

// A diagnostic's lines as they are put together; what does not fit is dropped.
struct DiagnosticText {
  char data[2048];   // the lines so far
  std::size_t size;  // bytes of `data`
  // Each line feed is written as the platform's line end.
  void add(std::string_view s) {
    for (char c : s) {
      if (c == '\n') {
        // These bytes go through put(), not add(), so a line feed within the line end is not
        // expanded a second time.
        for (char end : kLineEnd) put(end);
      } else {
        put(c);
      }
    }
  }
  // Every byte enters the buffer here, so this one check keeps `size` within 2048 and the returned
  // views inside `data`.
  void put(char c) {
    if (size < sizeof data) data[size++] = c;
  }
  void add_number(long long value) {
    char digits[kIntegerWidth];
    // `digits` lives only for this call, which is enough because add() copies the bytes out at
    // once.
    add({digits, format_integer(value, digits)});
  }
  // An element of a layout and its columns: "field(5)".
  void add_counted(std::string_view kind, std::size_t columns) {
    add(kind);
    add("(");
    add_number(static_cast<long long>(columns));
    add(")");
  }
  // Shows control bytes as escapes, so a name can neither hide nor move the cursor.
  void add_visible(std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    for (char c : s) {
      // Where plain char is signed, a byte from 0x80 up would be negative, pass for a control byte
      // below 0x20 and index kHex out of range. As unsigned it falls through to the last branch,
      // so UTF-8 names are shown unchanged.
      auto byte = static_cast<unsigned char>(c);
      if (byte == 0) {
        add("\\0");
      } else if (byte < 0x20 || byte == 0x7f) {
        // The high four bits choose the first digit and the low four the second: 0x1b gives 1 and
        // 11, shown as \x1b. A line feed becomes \x0a, so add() never sees it as a line end.
        const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        add({escape, 4});
      } else {
        add({&c, 1});
      }
    }
  }
};

// Adds one line for the transfer in run_state.current, or nothing at all, not even a line end,
// when none is under way.
void describe_transfer(DiagnosticText& text) {
  const Transfer& current = run_state.current;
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
          // A field is shown by its width alone; its text is not repeated in the diagnostic.
          text.add_counted("field", element.text.size());
        } else {
          text.add("\"");
          // The limit of 24 counts bytes before escaping. A literal of 30 bytes shows its first 24
          // and ends in ..." while one of exactly 24 is shown whole with a plain closing quote.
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
          text.add_counted("text", item.text.size());
        } else {
          text.add("integer");
        }
      }
      break;
    case Transfer::kFormattedIn:
      text.add("layout of the line read: ");
      for (const In& element : current.in) {
        separate(first);
        text.add_counted(element.kind == In::kField ? "field" : "skip", element.width);
      }
      break;
  }
  text.add("\n");
}

// The end of a file told to hold more: what was there (of a file with a first line of its own, that
// line cut short, or that line alone), what it must hold, and for a file that ends among its counted
// lines, the advice it was given.
void describe_end(DiagnosticText& text, const Failure& failure) {
  // `content` may be null in a Failure; describe() checks that before it calls this. The tests
  // below go from the most specific state to the general one: a file that is absent or was just
  // created may also have zero lines, and would be told as merely empty if that test came first.
  const Content& content = *failure.content;
  if (failure.absent) {
    text.add_visible(failure.name);
    text.add(" does not exist\n");
  } else if (failure.created) {
    text.add_visible(failure.name);
    text.add(" did not exist and was created empty\n");
  } else if (failure.lines == 0 && failure.cut_short == 0) {
    text.add_visible(failure.name);
    text.add(" is empty\n");
  } else if (content.uncounted == 1 && !content.first.empty() && failure.lines == 0) {
    // "abc", or the first bytes of a dictionary: a first line with no line end, too short to be read.
    text.add_visible(failure.name);
    text.add(" holds ");
    text.add(content.first);
    text.add(" cut short (");
    text.add_number(static_cast<long long>(failure.cut_short));
    text.add(failure.cut_short == 1 ? " byte" : " bytes");
    text.add(", no line end) and no ");
    text.add(content.counted);
    text.add("\n");
  } else if (content.uncounted == 1 && !content.first.empty() && failure.lines == 1 && failure.cut_short == 0) {
    text.add_visible(failure.name);
    text.add(" holds ");
    text.add(content.first);
    text.add(" and no ");
    text.add(content.counted);
    text.add(": line 2 is missing\n");
  } else {
    text.add("line ");
    text.add_number(failure.lines + 1);
    text.add(" is missing or cut short; ");
    text.add(content.counted);
    text.add(" found: ");
    // An end within the uncounted lines would give a negative count, so it is told as 0.
    text.add_number(failure.lines > content.uncounted ? failure.lines - content.uncounted : 0);
    text.add("\n");
  }
  text.add_visible(failure.name);
  text.add(" must hold ");
  text.add(content.holds);
  text.add("\n");
  // The advice needs at least one counted line to have been read; a file that ended before that
  // gets only the statement of what it must hold.
  if (!content.advice.empty() && !failure.absent && !failure.created && failure.lines > content.uncounted) {
    text.add(content.advice);
    text.add("\n");
  }
  if (failure.carriage_returns_only) {
    text.add_visible(failure.name);
    text.add(" holds carriage returns but no line feeds: old Mac line ends; save it with LF or CR LF line ends\n");
  }
}

// Whether the unit was lately read or written, and how far.
void describe_direction(DiagnosticText& text, const Failure& failure) {
  if (failure.direction < 0) {
    text.add("lately neither read nor written: the unit was not connected\n");
  } else {
    const bool writing = failure.direction == 1;
    const Transfer& current = run_state.current;
    // The two output kinds write; kFormattedIn reads. This is compared with the unit's last
    // direction to tell a transfer that carries on from one that turns the unit round.
    const bool transfer_writes = current.kind == Transfer::kFormattedOut || current.kind == Transfer::kListOut;
    text.add(writing ? "lately writing: " : "lately reading: ");
    if (current.kind != Transfer::kNone && transfer_writes == writing) {
      text.add("line ");
      text.add_number(failure.lines + 1);
      text.add(writing ? " of the file was being written\n" : " of the file was being read\n");
    } else {
      // Lines that never reached the file are taken off when writing: 10 written with 3 unsent are
      // told as 7. The result is held at 0 or above.
      const long reached = writing ? failure.lines - failure.unsent : failure.lines;
      text.add_number(reached > 0 ? reached : 0);
      text.add(writing ? " lines written, then " : " lines read, then ");
      if (current.kind == Transfer::kNone) {
        text.add("the unit was closed\n");
      } else {
        text.add(transfer_writes ? "a write began\n" : "a read began\n");
      }
    }
  }
}

}  // namespace

std::string_view describe(const Failure& failure) {
  static DiagnosticText text;
  text.size = 0;
  text.add(failure.operation);
  text.add(": ");
  if (failure.step != nullptr) {
    text.add(failure.step);
    text.add(": ");
  }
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
  // The cause is compared by its characters, not its address, so an equal text from elsewhere
  // matches too. This path needs a name and a known content, and returns without the transfer and
  // direction lines.
  if (failure.content != nullptr && !failure.name.empty() && std::string_view(failure.cause) == kEndOfFile) {
    describe_end(text, failure);
    return {text.data, text.size};
  }
  describe_transfer(text);
  // Of a file that could be opened for one direction only, nothing is said of a direction it was never used in.
  if (failure.only_for == nullptr || failure.lines > 0) describe_direction(text, failure);
  if (failure.only_for != nullptr) {
    text.add_visible(failure.name);
    text.add(" could be opened only for ");
    text.add(failure.only_for);
    text.add(": ");
    text.add(failure.other_cause);
    text.add("\n");
  }
  if (failure.cut_error != 0) {
    if (failure.name.empty()) {
      text.add("the file");
    } else {
      text.add_visible(failure.name);
    }
    text.add(" could not be cut: ");
    // The cause of a failed cut is a fixed phrase, so the system's own reason appears only here.
    text.add(os.message(failure.cut_error));
    text.add("\n");
  }
  return {text.data, text.size};
}

std::string_view describe(const Failure& failure, std::initializer_list<std::string_view> more) {
  static DiagnosticText text;
  text.size = 0;
  // The first text already has the platform's line ends. It is copied with put() because add()
  // would expand each line feed again and, where the line end is CR LF, double the carriage
  // return.
  for (char c : describe(failure)) text.put(c);
  for (std::string_view line : more) {
    // A line feed inside one of these is escaped, so each entry stays a single line.
    text.add_visible(line);
    text.add("\n");
  }
  return {text.data, text.size};
}

std::string_view visible_line(std::initializer_list<std::string_view> parts) {
  static DiagnosticText text;
  text.size = 0;
  for (std::string_view part : parts) text.add_visible(part);
  text.add("\n");
  return {text.data, text.size};
}

std::string_view describe_unheld_folder(int error, long holder) {
  static DiagnosticText text;
  text.size = 0;
  if (error == EAGAIN) {
    text.add("start: another run holds this folder");
    // A holder of 0 or below means its process is not known, and the text then leaves it out.
    if (holder > 0) {
      text.add(": process ");
      text.add_number(holder);
    }
  } else {
    text.add("start: this run cannot hold its folder: ");
    text.add(os.message(error));
  }
  text.add("\napparent state: no file opened; one run at a time in a folder\n");
  return {text.data, text.size};
}

std::string_view describe_locked_first_file(std::string_view name, long holder) {
  static DiagnosticText text;
  text.size = 0;
  text.add("start: another program holds a write lock on ");
  text.add_visible(name);
  if (holder > 0) {
    text.add(": process ");
    text.add_number(holder);
  }
  text.add("\napparent state: no file opened; run again once that program lets the file go\n");
  return {text.data, text.size};
}

std::string_view describe_refused_prune(std::string_view name, int error, long removed_before) {
  static DiagnosticText text;
  text.size = 0;
  // An empty name stands for a failure to list the folder, so there is no file to name here or in
  // the closing words.
  if (name.empty()) {
    text.add("prune: cannot list the folder: ");
  } else {
    text.add("prune: cannot remove ");
    text.add_visible(name);
    text.add(": ");
  }
  text.add(os.message(error));
  text.add("\napparent state: every file of the site complete; stale pages removed before: ");
  text.add_number(removed_before);
  text.add(name.empty() ? "; the others are left whole\n" : "; this one and the others are left whole\n");
  return {text.data, text.size};
}

namespace {

// Reads the unit without asking whether it is connected; that is left to the callers. The Failure
// points at the unit's own Content instead of copying it, so it must be used before the unit is
// given other content.
Failure failure_of_connected(int number, const char* operation, const char* cause) {
  const Unit& unit = run_state.units[number];
  const Content* content = unit.content.holds.empty() ? nullptr : &unit.content;
  // The values follow the order of Failure's fields, and those not listed keep their defaults.
  // Reordering the struct would silently change what is reported wherever the types still fit.
  Failure failure = {operation, cause, number, unit.name_view(), unit.writing ? 1 : 0, unit.lines, content, unit.created};
  if (unit.writing) failure.unsent = unit.file.output.lines_short();
  failure.carriage_returns_only = unit.file.reader.saw_cr && !unit.file.reader.saw_lf;
  failure.absent = unit.absent;
  return failure;
}

}  // namespace

Failure failure_on(int number, const char* operation, const char* cause) {
  // The direction of -1 makes the diagnostic say the unit was not connected; with no name it is
  // shown as unnamed.
  if (!run_state.units[number].connected()) return {operation, cause, number, {}, -1, 0, nullptr, false};
  return failure_of_connected(number, operation, cause);
}

// A close leaves every field the diagnostic reads as it was, but the handle.
Failure failure_on_closed(int number, const char* operation, const char* cause) {
  // failure_on() would find the unit unconnected here and lose its name, lines and direction, so
  // its check is bypassed.
  return failure_of_connected(number, operation, cause);
}

Failure one_way_failure(int number, const char* operation, const char* cause) {
  Failure failure = failure_on(number, operation, cause);
  const Unit& unit = run_state.units[number];
  // Without a recorded error for the other direction there is no reason to give, and the plain
  // failure is returned. A named unit with access kRead and such an error is reported as openable
  // only for reading.
  if (unit.named && unit.access != Access::kReadWrite && unit.other_error != 0) {
    failure.only_for = unit.access == Access::kRead ? "reading" : "writing";
    failure.other_cause = os.message(unit.other_error);
  }
  return failure;
}

Failure failure_unconnected(int number, const char* operation, const char* cause, std::string_view name) {
  return {operation, cause, number, name, -1, 0, nullptr, false};
}

[[noreturn]] void die(const Failure& failure) { end_run(describe(failure), kFailureStatus); }

// `at` is a copy: its operation and cause are replaced, while the unit's name, lines and direction
// stay as the caller gathered them.
Failure cut_failure(Failure at, int error) {
  at.operation = "endfile";
  at.cause = "truncation failed in endfile";
  at.cut_error = error;
  return at;
}

Failure flush_failure(int number, const char* operation, int error) {
  // kCutFailed and kNeedsWrite are told apart first, so that os.message() below is given only
  // system errors. The empty cause is a filler that cut_failure() replaces.
  if (error == kCutFailed) return cut_failure(failure_on(number, operation, ""), run_state.units[number].file.cut_error());
  const Unit& unit = run_state.units[number];
  if (error == kNeedsWrite) {
    // When the unit has a write_start, the failure is reported under that operation rather than
    // the one that caused the flush.
    return one_way_failure(number, unit.write_start != nullptr ? unit.write_start : operation, "can't write file");
  }
  Failure failure = failure_on(number, operation, os.message(error));
  // The step is printed between operation and cause, which shows that the error came from reading
  // the old bytes and not from writing.
  if (unit.file.rewrite.read_failed) failure.step = kReadingOldBytes;
  return failure;
}

void refuse_open(int number, std::string_view name, const char* cause, std::initializer_list<std::string_view> more) {
  // The unit was never connected, so the name has to come from the caller instead of run_state.
  end_run(describe(failure_unconnected(number, "open", cause, name), more), kFailureStatus);
}

}  // namespace records

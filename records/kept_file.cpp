#include "records/kept_file.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "records/check.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/bytes/file.hpp"
#include "records/system/retry.hpp"
#include "records/state.hpp"

namespace records {

// The system keeps the earlier content it holds; what the sink knows tells the new one, as a
// write would have left it.
bool hold_back(int number) {
  File& file = run_state.units[number].file;
  RewritingSink& sink = file.rewrite;
  Buffer& out = file.output.bytes;
  if (file.output.failed || file.through_console || sink.begun || watch.dying != 0 || file.channel.offset != 0 ||
      sink.end < 0 || out.size == 0 || out.size > kKnownMax ||
      (sink.origin != Origin::kLeftByRun && !run_state.holding.has(number))) {
    return false;
  }
  HeldLine& held = file.channel.held;
  if (!held.pending) {
    held.system_end = sink.end;
    held.readable = sink.readable;
    held.writable = sink.writable;
  }
  held.pending = true;
  held.writer = number;
  std::memcpy(held.bytes, out.data, out.size);
  held.size = out.size;
  sink.known.take({out.data, out.size});
  file.channel.offset = static_cast<std::int64_t>(out.size);
  sink.end = file.channel.offset;
  out.size = 0;
  return true;
}

KeptClosing take_out_kept_handle() {
  KeptHandle& kept = run_state.kept;
  if (kept.handle < 0) return {};
  const int handle = kept.handle;
  kept.handle = -1;
  const int writer = kept.held.pending ? kept.held.writer : kept.unit;
  const std::string_view name = {kept.name, kept.name_length};
  int caught = kept.held.pending ? kept.held.hand_on(handle) : 0;
  int refused = 0;  // why the file could not be opened for writing, when it had to change
  const char* change = nullptr;
  if (caught == kNeedsWrite && checking()) {
    // A check tells the change instead, unless a run could not make it: it then fails as that run would.
    const std::string path(name);
    refused = run_write_refusal(path.c_str(), handle == kAbsentFile);
    if (refused == 0) {
      change = change_for_held_line(handle, kept.held);
      kept.held.pending = false;
      caught = 0;
    }
  } else if (caught == kNeedsWrite) {
    // The file must change and its handle only reads: it is opened for update now.
    const std::string path(name);
    const int writer_handle = open_file(path.c_str(), OpenMode::kUpdate);
    if (writer_handle < 0) {
      refused = errno;
    } else {
      kept.held.writable = true;
      caught = kept.held.hand_on(writer_handle);
      if (close_file(writer_handle) != 0 && caught == 0) caught = errno;
    }
  }
  return {handle, kept.unit, writer, name, caught, kept.held.read_failed, kept.held.cut_error, refused, change};
}

bool close_taken_handle(const KeptClosing& closing, Failure& failure) {
  if (closing.handle < 0) return true;
  const int caught = closing.caught;
  const int closed = close_file(closing.handle) == 0 ? 0 : errno;
  // A held line that fails is told as the failure of the unit that wrote it; a failed close, of
  // the unit that closed the file last.
  const int unit = caught != 0 ? closing.writer : closing.unit;
  if (closing.refused != 0) {
    failure = failure_unconnected(closing.writer, "close", "can't write file", closing.name);
    failure.only_for = "reading";
    failure.other_cause = os.message(closing.refused);
  } else if (caught == kCutFailed) {
    failure = cut_failure(failure_unconnected(unit, "", "", closing.name), closing.cut_error);
  } else if (caught != 0 && closing.read_failed) {
    failure = failure_unconnected(unit, "close", os.message(caught), closing.name);
    failure.step = kReadingOldBytes;
  } else if (caught != 0 || closed != 0) {
    failure = failure_unconnected(unit, "close", os.message(caught != 0 ? caught : closed), closing.name);
  } else {
    return true;
  }
  return false;
}

void keep_handle(int number) {
  KeptHandle& kept = run_state.kept;
  Unit& unit = run_state.units[number];
  File& file = unit.file;
  const std::string_view content =
      file.channel.offset == file.rewrite.end ? file.rewrite.known.whole(file.rewrite.end) : std::string_view();
  if (content.empty()) {
    kept.known.forget();
  } else {
    kept.known.take(content);
  }
  kept.held = file.channel.held;  // a line held on the handle stays with it
  file.channel.held.pending = false;
  kept.handle = file.release();
  kept.unit = number;
  kept.id = unit.id;
  std::memcpy(kept.name, unit.name, unit.name_length);
  kept.name_length = unit.name_length;
}

bool take_kept_handle(std::string_view name, File& file) {
  KeptHandle& kept = run_state.kept;
  if (kept.handle < 0 || std::string_view(kept.name, kept.name_length) != name) return false;
  const int handle = kept.handle;
  kept.handle = -1;
  file.adopt(handle);
  file.channel.held = kept.held;
  kept.held.pending = false;
  // A file known whole is read from what is known, and written from its start by position: the
  // system is asked nothing. Else the handle goes back to the start now.
  const std::string_view content = kept.known.whole(static_cast<std::int64_t>(kept.known.size));
  if (!content.empty() && file.preload(content)) return true;
  if (seek_file(handle, 0) < 0) {
    file.close();
    return false;
  }
  return true;
}

void drop_kept_line(const FileId& id) {
  KeptHandle& kept = run_state.kept;
  if (kept.handle >= 0 && kept.id == id) kept.held.pending = false;
}

int hand_on_lines_held(const FileId& id, int handle, bool& handed, int& cut_error) {
  KeptHandle& kept = run_state.kept;
  if (kept.handle >= 0 && kept.handle != handle && kept.id == id && kept.held.pending) {
    handed = true;
    if (int error = kept.held.hand_on(kept.handle); error != 0) {
      cut_error = kept.held.cut_error;
      return error;
    }
  }
  for (int other = run_state.named_units.next(0); other < kUnitCount; other = run_state.named_units.next(other + 1)) {
    Channel& channel = run_state.units[other].file.channel;
    if (run_state.units[other].connected_to(id) && channel.handle != handle && channel.held.pending) {
      handed = true;
      if (int error = channel.catch_up(); error != 0) {
        cut_error = channel.held.cut_error;
        return error;
      }
    }
  }
  return 0;
}

}  // namespace records

#include "records/bytes/file.hpp"

#include <cerrno>

#include "records/system/retry.hpp"
#include "records/system/signals.hpp"

namespace records {

bool File::open(const char* path, OpenMode mode) {
  int opened = open_file(path, mode);
  if (opened < 0) return false;
  adopt(opened);
  rewrite.readable = mode != OpenMode::kWriteOrCreate;
  rewrite.writable = mode != OpenMode::kRead && mode != OpenMode::kReadOrEmpty;
  return true;
}

void File::adopt(int kept) {
  channel.begin(kept);
  reader.begin(false);
  output.begin(false);
  through_console = false;
  console = {};
  rewrite.begin(true, true, Origin::kFound, -1);
}

int File::release() {
  const int kept = channel.handle;
  channel.handle = -1;
  return kept;
}

bool File::preload(std::string_view content) {
  if (!reader.preload(channel, content)) return false;
  rewrite.end = channel.offset;
  rewrite.known.take(content);
  return true;
}

bool File::attach_console(int console_handle, bool writes, bool every_line, FileStatus& status) {
  channel.begin(console_handle);
  reader.begin(false);
  const bool known = status_of(console_handle, &status) == 0;
  output.begin(every_line || (writes && known && status.kind == FileKind::kTerminal));
  through_console = true;
  console = {!(known && status.kind == FileKind::kRegular), true};
  rewrite.begin(false, false, Origin::kFound, -1);
  return known;
}

void File::name_file(bool regular, std::int64_t size, Origin origin, bool from_editor) {
  if (regular) {
    rewrite.end = size;
    rewrite.origin = origin;
  } else {
    through_console = true;
    console = {true, false};
  }
  reader.check_start = from_editor;
}

bool File::reopen(const char* path, OpenMode mode, std::int64_t position) {
  int opened = open_file(path, mode);
  if (opened < 0) return false;
  if (!through_console && seek_file(opened, position) < 0) {
    close_file(opened);
    return false;
  }
  close_file(channel.handle);
  channel.handle = opened;
  rewrite.readable = mode != OpenMode::kWriteOrCreate;
  rewrite.writable = mode != OpenMode::kRead && mode != OpenMode::kReadOrEmpty;
  channel.held.readable = rewrite.readable;
  channel.held.writable = rewrite.writable;
  channel.offset = position;
  channel.placed = true;
  return true;
}

bool File::reopen_after_close(const char* path, OpenMode mode) {
  close_file(channel.handle);
  channel.handle = -1;
  const int opened = open_file(path, mode);
  if (opened < 0) return false;
  channel.handle = opened;
  rewrite.readable = mode != OpenMode::kWriteOrCreate;
  rewrite.writable = mode != OpenMode::kRead && mode != OpenMode::kReadOrEmpty;
  channel.offset = 0;
  channel.placed = true;
  reader.drop();
  return true;
}

bool File::move_to(std::int64_t position) {
  if (through_console) {
    if (position != channel.offset || !channel.placed) {
      if (seek_file(channel.handle, position) < 0) return false;
      channel.offset = position;
      channel.placed = true;
    }
  } else if (position != channel.offset) {
    channel.offset = position;  // the writes go there by position
    channel.placed = false;
  }
  reader.drop();
  rewrite.new_stretch();
  return true;
}

int File::flush() {
  return through_console ? console.write(channel, output, watch.dying != 0)
                         : rewrite.write(channel, output, reader.in);
}

int File::finish_output() {
  int error = !output.failed && output.bytes.size > 0 ? flush() : 0;
  if (error != kNeedsWrite) output.drop();
  return error;
}

int File::cut(std::int64_t& size_left) {
  size_left = -1;
  if (through_console) return console.cut(channel) ? 0 : kCutFailed;
  return rewrite.cut(channel, watch.dying != 0 || output.failed, size_left);
}

int File::close() {
  if (standard()) {
    channel.handle = -1;
    return 0;
  }
  int error = channel.catch_up();
  if (error == kCutFailed) error = EIO;
  if (error == kNeedsWrite) error = EBADF;
  if (close_file(channel.handle) != 0 && error == 0) error = errno;
  channel.handle = -1;
  return error;
}

}  // namespace records

#include "records/file.hpp"

#include <cerrno>
#include <cstring>

namespace records {

namespace {

constexpr std::size_t kBlock = 64 * 1024;      // files and pipes are written in blocks of at least this
constexpr std::size_t kReadChunk = 64 * 1024;  // bytes asked of each read
constexpr int kConsoleWaitMs = 1000;           // how long a dying process waits for a console

void act_on_nothing() {}

void drop_front(Buffer& buffer, std::size_t count) {
  if (count == 0) return;
  std::memmove(buffer.data, buffer.data + count, buffer.size - count);
  buffer.size -= count;
}

// Opens `path`, again when a signal interrupted the open; the handle, or -1 with errno.
int open_retrying(const char* path, OpenMode mode) {
  for (;;) {
    int handle = os.open(path, mode);
    if (handle >= 0 || errno != EINTR) return handle;
    watch.act();
  }
}

// Waits until `handle` takes output; false when it has not within the console wait.
bool writable(int handle) {
  for (;;) {
    int r = os.wait_writable(handle, kConsoleWaitMs);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

SignalWatch watch = {0, 0, {nullptr}, act_on_nothing};
static_assert(std::atomic<File*>::is_always_lock_free, "a signal handler reads the blocked file");

bool File::open(const char* path, OpenMode mode) {
  int opened = open_retrying(path, mode);
  if (opened < 0) return false;
  handle = opened;
  console = false;
  line_flush = false;
  may_block = false;
  failed = false;
  wrote = false;
  offset = 0;
  high_water = 0;
  known_size = -1;
  out.size = 0;
  in.size = 0;
  in_next = 0;
  return true;
}

void File::attach_console(int console_handle, bool writes, bool every_line) {
  handle = console_handle;
  console = true;
  failed = false;
  wrote = false;
  offset = 0;
  high_water = 0;
  known_size = -1;
  out.size = 0;
  in.size = 0;
  in_next = 0;
  FileStatus status;
  const bool known = os.status(handle, &status) == 0;
  may_block = !(known && status.kind == FileKind::kRegular);
  line_flush = every_line || (writes && known && status.kind == FileKind::kTerminal);
}

bool File::reopen(const char* path, OpenMode mode, std::int64_t position) {
  int opened = open_retrying(path, mode);
  if (opened < 0) return false;
  if (os.seek(opened, position, SeekFrom::kStart) < 0) {
    os.close(opened);
    return false;
  }
  os.close(handle);
  handle = opened;
  offset = position;
  return true;
}

bool File::move_to(std::int64_t position) {
  if (position != offset) {
    if (os.seek(handle, position, SeekFrom::kStart) < 0) return false;
    offset = position;
  }
  in.size = 0;
  in_next = 0;
  return true;
}

Buffer* File::room(std::size_t more) { return reserve(out, more) ? &out : nullptr; }

int File::end_line() {
  wrote = true;
  return line_flush || out.size >= kBlock ? flush() : 0;
}

int File::flush() {
  std::size_t done = 0;  // bytes at the front of `out` the system took
  while (done < out.size) {
    const bool bounded = watch.dying != 0 && may_block;  // on the way out a console may not hold us up
    if (bounded && !writable(handle)) {
      out.size = 0;
      failed = true;
      return ETIMEDOUT;
    }
    if (may_block && watch.dying == 0) {
      // A signal that lands from here on ends the process from its handler.
      watch.blocked = this;
      if (watch.pending != 0) {
        watch.blocked = nullptr;
        drop_front(out, done);
        done = 0;
        watch.act();
      }
    }
    std::size_t count = out.size - done;
    // On the way out a console takes no more than it can without blocking.
    if (bounded && count > kPipeChunk) count = kPipeChunk;
    std::ptrdiff_t r = os.write(handle, out.data + done, count);
    watch.blocked = nullptr;
    if (r < 0) {
      const int error = errno;
      drop_front(out, done);
      done = 0;
      if (error == EINTR) {
        watch.act();
        continue;
      }
      failed = true;
      return error;
    }
    done += static_cast<std::size_t>(r);
    offset += r;
    if (offset > high_water) high_water = offset;
    if (done < out.size && watch.pending != 0) {
      drop_front(out, done);
      done = 0;
      watch.act();
    }
  }
  out.size = 0;
  return 0;
}

int File::finish_output() {
  int error = !failed && out.size > 0 ? flush() : 0;
  out.size = 0;
  return error;
}

// Reads more bytes into `in`; the count, 0 at end of file, -1 with errno.
std::ptrdiff_t File::fill() {
  if (in_next == in.size) {
    in.size = 0;
    in_next = 0;
  } else if (in_next > 0) {
    drop_front(in, in_next);
    in_next = 0;
  }
  if (!reserve(in, kReadChunk)) {
    errno = ENOMEM;
    return -1;
  }
  for (;;) {
    std::ptrdiff_t r = os.read(handle, in.data + in.size, in.capacity - in.size);
    if (r >= 0) {
      in.size += static_cast<std::size_t>(r);
      offset += r;
      return r;
    }
    if (errno != EINTR) return -1;
    watch.act();
  }
}

LineRead File::read_line(std::span<const In> layout) {
  const std::size_t width = layout_width(layout);
  const std::size_t window = width + 1;  // enough to see a line end right after the layout
  bool end_of_file = false;
  for (;;) {
    const char* line = in.data + in_next;
    const std::size_t available = in.size - in_next;
    const std::size_t looked = available < window ? available : window;
    const void* found = looked > 0 ? std::memchr(line, '\n', looked) : nullptr;
    if (found != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - line);
      in_next += length + 1;
      if (length > 0 && line[length - 1] == '\r') --length;  // CR LF is one line end
      split_line(line, length, layout);
      return LineRead::kLine;
    }
    if (available >= window || (end_of_file && available == width && width > 0)) {
      // The line holds every column the layout takes; pass over the rest of it.
      split_line(line, width, layout);
      in_next += width;
      return pass_over_rest(end_of_file);
    }
    if (end_of_file) return LineRead::kEnd;
    std::ptrdiff_t r = fill();
    if (r < 0) return LineRead::kFailed;
    end_of_file = r == 0;
  }
}

// Passes over the rest of a line, up to and including its line end.
LineRead File::pass_over_rest(bool end_of_file) {
  for (;;) {
    const char* rest = in.data + in_next;
    const std::size_t left = in.size - in_next;
    const void* end = left > 0 ? std::memchr(rest, '\n', left) : nullptr;
    if (end != nullptr) {
      in_next += static_cast<std::size_t>(static_cast<const char*>(end) - rest) + 1;
      return LineRead::kLine;
    }
    in_next = in.size;
    std::ptrdiff_t r = end_of_file ? 0 : fill();
    if (r < 0) return LineRead::kFailed;
    if (r == 0) return LineRead::kLastLine;
  }
}

// The cut: what the file holds beyond the bytes this handle wrote is old content, after a
// failed write too. The file's end is the size it was opened at or the furthest write, when
// that size is known, else the system is asked.
bool File::cut(std::int64_t& size_left) {
  std::int64_t position = offset;
  std::int64_t end = -1;  // the file's end, when it is a regular file
  FileStatus status;
  if (!console && known_size >= 0) {
    end = known_size > high_water ? known_size : high_water;
  } else if (os.status(handle, &status) == 0) {
    if (status.kind == FileKind::kRegular) end = status.size;
    // A console stream shares its offset with others: take it from the system.
    if (end >= 0 && console) position = os.seek(handle, 0, SeekFrom::kCurrent);
  } else if (!console) {
    end = position + 1;  // cannot tell: let the cut find out
  }
  size_left = -1;
  if (position >= 0 && end > position && os.truncate(handle, position) != 0) return false;
  if (end >= 0 && position >= 0) size_left = position;
  return true;
}

int File::close() {
  int error = 0;
  if (!console && os.close(handle) != 0 && errno != EINTR) error = errno;
  handle = -1;
  return error;
}

void write_bounded(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    if (!writable(handle)) return;
    std::ptrdiff_t r = os.write(handle, bytes.data(), bytes.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(r));
  }
}

}  // namespace records

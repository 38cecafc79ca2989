#include "records/bytes/line_reader.hpp"

#include <cerrno>
#include <cstring>

#include "records/bytes/whole_line.hpp"
#include "records/system/retry.hpp"
#include "records/system/signals.hpp"

namespace records {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;  // bytes asked of each read
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";   // the UTF-8 byte order mark
constexpr std::size_t kUtf8MarkSize = 3;        // its bytes

}  // namespace

void LineReader::begin(bool from_editor) {
  drop();
  check_start = from_editor;
  saw_cr = false;
  saw_lf = false;
  ended = false;
  columns = 0;
}

bool LineReader::preload(Channel& channel, std::string_view content) {
  if (!reserve(in, content.size())) return false;
  content.copy(in.data, content.size());
  in.size = content.size();
  next = 0;
  channel.offset = static_cast<std::int64_t>(content.size());
  channel.placed = false;  // a kept handle was last written by position
  ended = true;
  return true;
}

// Reads more bytes into `in`; the count, 0 at end of file, -1 with errno. A line held back on
// the handle reaches the system first.
std::ptrdiff_t LineReader::fill(Channel& channel) {
  if (int error = channel.catch_up(); error != 0) {
    errno = error == kCutFailed ? EIO : error == kNeedsWrite ? EBADF : error;
    return -1;
  }
  if (next == in.size) {
    drop();
  } else if (next > 0) {
    std::memmove(in.data, in.data + next, in.size - next);
    in.size -= next;
    next = 0;
  }
  if (!reserve(in, kReadChunk)) {
    errno = ENOMEM;
    return -1;
  }
  act_on_signal();  // a line that never ends holds no signal off
  if (!channel.place()) return -1;
  const std::ptrdiff_t r = read_some(channel.handle, in.data + in.size, in.capacity - in.size);
  if (r > 0) {
    // Once a line feed was seen, carriage returns are no longer looked for.
    const char* got = in.data + in.size;
    if (!saw_lf) {
      saw_lf = std::memchr(got, '\n', static_cast<std::size_t>(r)) != nullptr;
      if (!saw_cr) saw_cr = std::memchr(got, '\r', static_cast<std::size_t>(r)) != nullptr;
    }
    in.size += static_cast<std::size_t>(r);
    channel.offset += r;
  }
  if (r == 0) ended = true;
  return r;
}

// Looks at the first `seen` bytes of the file's first line, up to its line feed: true when they
// are UTF-16 text (its byte order mark, or a NUL in every even or else every odd place); else
// passes over a UTF-8 byte order mark that begins them.
bool LineReader::look_at_start(const char* line, std::size_t seen) {
  check_start = false;
  if (seen >= 2) {
    const auto first = static_cast<unsigned char>(line[0]);
    const auto second = static_cast<unsigned char>(line[1]);
    bool nul_even = true;
    bool nul_odd = true;
    for (std::size_t k = 0; k < seen && (nul_even || nul_odd); ++k) {
      if (line[k] != '\0') (k % 2 == 0 ? nul_even : nul_odd) = false;
    }
    if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) || nul_even != nul_odd) return true;
  }
  if (seen >= kUtf8MarkSize && std::memcmp(line, kUtf8Mark, kUtf8MarkSize) == 0) next += kUtf8MarkSize;
  return false;
}

LineRead LineReader::read_line(Channel& channel, std::span<const In> layout) {
  // Only the line at the file's first byte can begin with a mark.
  if (check_start && position(channel) != 0) check_start = false;
  const std::size_t width = layout_width(layout);
  if (!check_start && in.size - next > width) {
    // The layout's columns and one more are read ahead: a line that ends in them is taken at once, just as the walk
    // would take it after its first look.
    const char* line = in.data + next;
    if (const void* found = std::memchr(line, '\n', width + 1); found != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - line);
      next += length + 1;
      if (length > 0 && line[length - 1] == '\r') --length;  // CR LF is one line end
      fill_fields(line, length, layout);
      columns = length;
      return LineRead::kLine;
    }
  }
  return read_line_walked(channel, layout, width);
}

// Any other line: read ahead until its line end, or the layout's columns and one more, are in the
// buffer; the file's first line looked at for what an editor may put there.
LineRead LineReader::read_line_walked(Channel& channel, std::span<const In> layout, std::size_t width) {
  std::size_t window = width + 1;  // enough to see a line end right after the layout
  if (check_start && window < kUtf8MarkSize) window = kUtf8MarkSize;
  bool end_of_file = false;
  for (;;) {
    const char* line = in.data + next;
    const std::size_t available = in.size - next;
    const std::size_t looked = available < window ? available : window;
    const void* found = looked > 0 ? std::memchr(line, '\n', looked) : nullptr;
    if (check_start && (found != nullptr || available >= window || end_of_file)) {
      const std::size_t seen = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - line) : looked;
      if (look_at_start(line, seen)) return LineRead::kUtf16;
      continue;  // the line begins after the mark, if there was one
    }
    if (found != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - line);
      next += length + 1;
      if (length > 0 && line[length - 1] == '\r') --length;  // CR LF is one line end
      split_line(line, length, layout);
      columns = length;
      return LineRead::kLine;
    }
    if (available >= window || (end_of_file && available == width && width > 0)) {
      // The line holds every column the layout takes; pass over the rest of it.
      fill_fields(line, width, layout);
      next += width;
      columns = width;
      return pass_over_rest(channel, end_of_file);
    }
    if (end_of_file) return LineRead::kEnd;
    std::ptrdiff_t r = fill(channel);
    if (r < 0) return LineRead::kFailed;
    end_of_file = r == 0;
  }
}

// Passes over the rest of a line, up to and including its line end, adding its columns to `columns`.
LineRead LineReader::pass_over_rest(Channel& channel, bool end_of_file) {
  bool cr_last = false;  // the last byte passed over in an earlier buffer is a carriage return
  for (;;) {
    const char* rest = in.data + next;
    const std::size_t left = in.size - next;
    const void* line_end = left > 0 ? std::memchr(rest, '\n', left) : nullptr;
    if (line_end != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(line_end) - rest);
      columns += length;
      if (length > 0 ? rest[length - 1] == '\r' : cr_last) --columns;  // CR LF is one line end
      next += length + 1;
      return LineRead::kLine;
    }
    columns += left;
    if (left > 0) cr_last = rest[left - 1] == '\r';
    next = in.size;
    std::ptrdiff_t r = end_of_file ? 0 : fill(channel);
    if (r < 0) return LineRead::kFailed;
    if (r == 0) return LineRead::kLastLine;
  }
}

LinesLeft LineReader::lines_left(Channel& channel, bool read_more) {
  LinesLeft left = {0, false};
  std::size_t counted = next;  // the bytes of `in` from `next` up to here are counted
  bool failed = false;
  for (int reads = 0;; ++reads) {
    for (const char* from = in.data + counted; counted < in.size;) {
      const void* line_end = std::memchr(from, '\n', in.size - counted);
      if (line_end == nullptr) break;
      ++left.lines;
      counted += static_cast<std::size_t>(static_cast<const char*>(line_end) - from) + 1;
      from = in.data + counted;
    }
    counted = in.size;
    if (reads == 1 || !read_more || ended) break;
    const std::size_t kept = in.size - next;  // fill() moves what is kept to the buffer's start
    const std::ptrdiff_t r = fill(channel);
    counted = kept;
    if (r < 0) {
      failed = true;
      break;
    }
  }
  // A last line without its line end is a line too.
  if (in.size > next && in.data[in.size - 1] != '\n') ++left.lines;
  left.at_least = failed || !ended;
  return left;
}

}  // namespace records

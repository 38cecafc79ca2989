#include "records/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/ending.hpp"
#include "records/retry.hpp"

namespace records {

namespace {

constexpr std::size_t kBlock = 64 * 1024;      // files and pipes are written in blocks of at least this
constexpr std::size_t kReadChunk = 64 * 1024;  // bytes asked of each read
constexpr std::int64_t kPage = 4096;           // the system never leaves a write within one page half done
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";   // the UTF-8 byte order mark
constexpr std::size_t kUtf8MarkSize = 3;        // its bytes

void drop_front(Buffer& buffer, std::size_t count) {
  if (count == 0) return;
  std::memmove(buffer.data, buffer.data + count, buffer.size - count);
  buffer.size -= count;
}

// How many of the first `count` bytes of `a` and `b` are equal before the first that differs:
// compared a stretch at a time, so that equal pages cost what memcmp costs.
std::size_t equal_prefix(const char* a, const char* b, std::size_t count) {
  constexpr std::size_t kStretch = 256;
  std::size_t same = 0;
  while (count - same >= kStretch && std::memcmp(a + same, b + same, kStretch) == 0) same += kStretch;
  const std::size_t rest = count - same < kStretch ? count - same : kStretch;
  if (std::memcmp(a + same, b + same, rest) == 0) return same + rest;
  return static_cast<std::size_t>(std::mismatch(a + same, a + same + rest, b + same).first - a);
}

// The size of a regular file as the system sees it now; -1 when it cannot tell.
std::int64_t size_now(int handle) {
  FileStatus status;
  return os.status(handle, &status) == 0 && status.kind == FileKind::kRegular ? status.size : -1;
}

}  // namespace

HeldWrite held_write;

// The cut first, so that the file holds a prefix of its old content until the write (within
// one memory page) makes it whole.
int catch_up(int handle) {
  if (handle < 0 || held_write.handle != handle) return 0;
  int error = 0;
  const auto size = static_cast<std::int64_t>(held_write.size);
  if (held_write.system_end > size) {
    if (cut_file(handle, size) != 0) error = kCutFailed;
  }
  for (std::size_t done = 0; error == 0 && done < held_write.size;) {
    const std::ptrdiff_t r = write_some(handle, held_write.bytes + done, held_write.size - done,
                                        static_cast<std::int64_t>(done), nullptr);
    if (r < 0) error = errno;
    else done += static_cast<std::size_t>(r);
  }
  held_write.handle = -1;
  return error;
}

// A new connection on `new_handle`: nothing held, nothing written, at offset 0, end not known.
void File::reset(int new_handle, bool is_console) {
  handle = new_handle;
  console = is_console;
  special = false;
  failed = false;
  wrote = false;
  begun = false;
  comparing = false;
  left_by_run = false;
  whole_size = kKnownMax + 1;
  offset = 0;
  placed = true;
  end = -1;
  out.size = 0;
  in.size = 0;
  in_next = 0;
  check_start = false;
  saw_cr = false;
  saw_lf = false;
}

bool File::open(const char* path, OpenMode mode) {
  int opened = open_file(path, mode);
  if (opened < 0) return false;
  adopt(opened);
  readable = mode != OpenMode::kWriteOrCreate;
  return true;
}

void File::adopt(int kept) {
  reset(kept, false);
  readable = true;
  line_flush = false;
  may_block = false;
}

bool File::preload(std::string_view content) {
  if (!reserve(in, content.size())) return false;
  content.copy(in.data, content.size());
  in.size = content.size();
  in_next = 0;
  offset = static_cast<std::int64_t>(content.size());
  placed = false;  // a kept handle was last written by position
  end = offset;
  content.copy(whole, content.size());
  whole_size = content.size();
  return true;
}

std::string_view File::whole_content() const {
  if (whole_size > kKnownMax || end != static_cast<std::int64_t>(whole_size) || offset != end) return {};
  return {whole, whole_size};
}

int File::release() {
  const int kept = handle;
  handle = -1;
  return kept;
}

bool File::attach_console(int console_handle, bool writes, bool every_line, FileStatus& status) {
  reset(console_handle, true);
  readable = false;
  const bool known = os.status(handle, &status) == 0;
  may_block = !(known && status.kind == FileKind::kRegular);
  line_flush = every_line || (writes && known && status.kind == FileKind::kTerminal);
  return known;
}

bool File::reopen(const char* path, OpenMode mode, std::int64_t position) {
  int opened = open_file(path, mode);
  if (opened < 0) return false;
  if (!special && os.seek(opened, position, SeekFrom::kStart) < 0) {
    close_file(opened);
    return false;
  }
  close_file(handle);
  handle = opened;
  readable = mode != OpenMode::kWriteOrCreate;
  offset = position;
  placed = true;
  return true;
}

bool File::reopen_after_close(const char* path, OpenMode mode) {
  close_file(handle);
  handle = -1;
  const int opened = open_file(path, mode);
  if (opened < 0) return false;
  handle = opened;
  readable = mode != OpenMode::kWriteOrCreate;
  offset = 0;
  placed = true;
  in.size = 0;
  in_next = 0;
  return true;
}

bool File::move_to(std::int64_t position) {
  if (console || special) {
    if (position != offset || !placed) {
      if (os.seek(handle, position, SeekFrom::kStart) < 0) return false;
      offset = position;
      placed = true;
    }
  } else if (position != offset) {
    offset = position;  // the writes go there by position
    placed = false;
  }
  in.size = 0;
  in_next = 0;
  begun = false;
  comparing = false;
  check_start = false;
  return true;
}

bool File::place() {
  if (placed) return true;
  if (os.seek(handle, offset, SeekFrom::kStart) < 0) return false;
  placed = true;
  return true;
}

Buffer* File::room(std::size_t more) { return reserve(out, more) ? &out : nullptr; }

int File::end_line() {
  wrote = true;
  return line_flush || out.size >= kBlock ? flush() : 0;
}

// The file now holds `count` more bytes at the offset: while they follow the known ones and fit,
// they are known too.
void File::note_known(const char* bytes, std::size_t count) {
  if (whole_size > kKnownMax) return;
  if (offset != static_cast<std::int64_t>(whole_size) || count > kKnownMax - whole_size) {
    whole_size = kKnownMax + 1;
    return;
  }
  std::memcpy(whole + whole_size, bytes, count);
  whole_size += count;
}

// Reads the old bytes where the held ones go and passes over the held bytes equal to them. At
// the first difference, or where the old bytes end, comparing stops and the handle is moved
// there for the writing; 0, or the errno of a failed read or seek.
int File::pass_over_equal_bytes() {
  const std::int64_t old_left = end - offset;
  const std::size_t want = static_cast<std::int64_t>(out.size) < old_left ? out.size : static_cast<std::size_t>(old_left);
  if (!reserve(in, want)) return ENOMEM;  // nothing is read ahead while writing: `in` is free
  if (!place()) return errno;
  std::size_t got = 0;
  while (got < want) {
    const std::ptrdiff_t r = read_some(handle, in.data + got, want - got);
    if (r < 0) return errno;
    if (r == 0) {  // the file is shorter than it was: another process cut it
      end = offset + static_cast<std::int64_t>(got);
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  const std::size_t same = equal_prefix(in.data, out.data, got);
  note_known(out.data, same);
  offset += static_cast<std::int64_t>(same);
  drop_front(out, same);
  if (out.size == 0) return 0;
  comparing = false;
  if (got != same && os.seek(handle, offset, SeekFrom::kStart) < 0) return errno;
  return 0;
}

// Before the first write of a stretch, the file is cut when old bytes lie past what that write
// surely replaces: the bytes it covers up to the end of the memory page where it begins (the
// system never leaves a write within one page half done). A cut to a length above 0 spares the
// file system the cost of emptying a file. A file whose end is not known is cut where the
// writing begins.
bool File::cut_where_writing_begins(std::size_t count) {
  const std::int64_t reached = offset + static_cast<std::int64_t>(count);
  const std::int64_t page_end = (offset / kPage + 1) * kPage;
  const std::int64_t replaced = end < 0 ? offset : (reached < page_end ? reached : page_end);
  if (end < 0 || end > replaced) {
    if (cut_file(handle, replaced) != 0) return false;
    end = replaced;
  }
  return true;
}

int File::flush() {
  if (out.size > 0 && handle == held_write.handle) {
    // The file's earlier content, held back, goes first.
    if (int error = catch_up(handle); error != 0) {
      failed = true;
      return error;
    }
  }
  bool cut_due = false;  // the first write of the stretch is next: the cut before it comes first
  if (!begun && out.size > 0) {
    begun = true;
    whole_size = offset == 0 ? 0 : kKnownMax + 1;
    if (!console && !special) {
      if (end < 0) end = size_now(handle);
      comparing = readable && !left_by_run && end > offset;
      cut_due = !comparing;
    }
  }
  if (comparing && out.size > 0) {
    if (int error = pass_over_equal_bytes(); error != 0) {
      failed = true;
      return error;
    }
    if (comparing) return 0;  // every byte so far equals the old one: nothing to write
    cut_due = true;
  }
  if (cut_due && !cut_where_writing_begins(out.size)) {
    failed = true;  // nothing of this stretch may go out over the old bytes
    return kCutFailed;
  }
  while (out.size > 0) {
    // On the way out a console or FIFO may not hold us up: it gets what it takes at once.
    const bool bounded = watch.dying != 0 && (may_block || special);
    if (bounded && !wait_writable(handle, kConsoleWaitMs)) {
      out.size = 0;
      failed = true;
      return ETIMEDOUT;
    }
    std::size_t count = out.size;
    if (bounded && count > kPipeChunk) count = kPipeChunk;
    const std::ptrdiff_t r = write_some(handle, out.data, count, placed ? -1 : offset, may_block ? this : nullptr);
    if (r < 0) {
      failed = true;
      return errno;
    }
    note_known(out.data, static_cast<std::size_t>(r));
    offset += r;
    if (end >= 0 && offset > end) end = offset;
    // What the system took leaves the buffer at once, so that the way out never writes it twice.
    drop_front(out, static_cast<std::size_t>(r));
    if (out.size > 0) act_on_signal();
  }
  return 0;
}

int File::finish_output() {
  int error = !failed && out.size > 0 ? flush() : 0;
  out.size = 0;
  return error;
}

// The system keeps the earlier content it holds; `whole` and `end` tell the new one, as a
// write would have left them.
bool File::hold_back(int unit, std::uint64_t device, std::uint64_t inode) {
  if (failed || begun || console || special || !left_by_run || watch.dying != 0 || offset != 0 || end < 0 ||
      out.size == 0 || out.size > kKnownMax || (held_write.handle >= 0 && held_write.handle != handle)) {
    return false;
  }
  if (held_write.handle != handle) held_write.system_end = end;
  held_write.handle = handle;
  held_write.unit = unit;
  held_write.device = device;
  held_write.inode = inode;
  std::memcpy(held_write.bytes, out.data, out.size);
  held_write.size = out.size;
  std::memcpy(whole, out.data, out.size);
  whole_size = out.size;
  offset = static_cast<std::int64_t>(out.size);
  end = offset;
  out.size = 0;
  return true;
}

// Reads more bytes into `in`; the count, 0 at end of file, -1 with errno.
std::ptrdiff_t File::fill() {
  if (int error = catch_up(handle); error != 0) {
    errno = error == kCutFailed ? EIO : error;
    return -1;
  }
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
  act_on_signal();  // a line that never ends holds no signal off
  if (!place()) return -1;
  const std::ptrdiff_t r = read_some(handle, in.data + in.size, in.capacity - in.size);
  if (r > 0) {
    // Once a line feed was seen, carriage returns are no longer looked for.
    const char* got = in.data + in.size;
    if (!saw_lf) {
      saw_lf = std::memchr(got, '\n', static_cast<std::size_t>(r)) != nullptr;
      if (!saw_cr) saw_cr = std::memchr(got, '\r', static_cast<std::size_t>(r)) != nullptr;
    }
    in.size += static_cast<std::size_t>(r);
    offset += r;
  }
  return r;
}

// Looks at the first `seen` bytes of the file's first line, up to its line feed: true when they
// are UTF-16 text (its byte order mark, or a NUL in every even or else every odd place); else
// passes over a UTF-8 byte order mark that begins them.
bool File::look_at_start(const char* line, std::size_t seen) {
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
  if (seen >= kUtf8MarkSize && std::memcmp(line, kUtf8Mark, kUtf8MarkSize) == 0) in_next += kUtf8MarkSize;
  return false;
}

LineRead File::read_line(std::span<const In> layout) {
  const std::size_t width = layout_width(layout);
  std::size_t window = width + 1;  // enough to see a line end right after the layout
  if (check_start && window < kUtf8MarkSize) window = kUtf8MarkSize;
  bool end_of_file = false;
  for (;;) {
    const char* line = in.data + in_next;
    const std::size_t available = in.size - in_next;
    const std::size_t looked = available < window ? available : window;
    const void* found = looked > 0 ? std::memchr(line, '\n', looked) : nullptr;
    if (check_start && (found != nullptr || available >= window || end_of_file)) {
      const std::size_t seen = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - line) : looked;
      if (look_at_start(line, seen)) return LineRead::kUtf16;
      continue;  // the line begins after the mark, if there was one
    }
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
    const void* line_end = left > 0 ? std::memchr(rest, '\n', left) : nullptr;
    if (line_end != nullptr) {
      in_next += static_cast<std::size_t>(static_cast<const char*>(line_end) - rest) + 1;
      return LineRead::kLine;
    }
    in_next = in.size;
    std::ptrdiff_t r = end_of_file ? 0 : fill();
    if (r < 0) return LineRead::kFailed;
    if (r == 0) return LineRead::kLastLine;
  }
}

// The cut on close. A file was cut where its writing began; it still extends past where its
// writing stopped only after a failed write, or when another unit wrote it meanwhile (its end
// is then asked). A file nothing went out to is left as it is. A console shares its offset with
// others: both are taken from the system.
bool File::cut(std::int64_t& size_left) {
  size_left = -1;
  if (special) return true;
  std::int64_t position = offset;
  std::int64_t known = -1;  // the file's end, when it is a regular file
  if (console) {
    known = size_now(handle);
    if (known >= 0) position = os.seek(handle, 0, SeekFrom::kCurrent);
  } else if (!begun) {
    size_left = end;
    return true;
  } else if (comparing) {
    // Every byte written equals the old one. Old bytes past the new end are cut at a normal
    // end; a run that ends early leaves the file whole, as it found it.
    if (watch.dying != 0 || end <= position) {
      size_left = end;
      return true;
    }
    known = end;
  } else {
    known = end >= 0 ? end : size_now(handle);
    if (known < 0) known = position + 1;  // cannot tell: let the cut find out
  }
  if (position >= 0 && known > position) {
    if (cut_file(handle, position) != 0) return false;
    known = position;
  }
  if (!console) end = known;
  if (known >= 0 && position >= 0) size_left = known;
  return true;
}

int File::close() {
  int error = console ? 0 : catch_up(handle);
  if (error == kCutFailed) error = EIO;
  if (!console && close_file(handle) != 0 && error == 0) error = errno;
  handle = -1;
  return error;
}

}  // namespace records

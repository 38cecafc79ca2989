#include "records/bytes/sink.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/bytes/cut.hpp"
#include "records/system/patience.hpp"
#include "records/system/retry.hpp"
#include "records/system/signals.hpp"

namespace records {

namespace {

constexpr std::size_t kBlock = 64 * 1024;  // files and pipes are written in blocks of at least this

void drop_front(Buffer& buffer, std::size_t count) {
  if (count == 0) return;
  std::memmove(buffer.data, buffer.data + count, buffer.size - count);
  buffer.size -= count;
}

// The lines that end in `buffer`.
long line_ends(const Buffer& buffer) {
  return buffer.size == 0 ? 0 : static_cast<long>(std::count(buffer.data, buffer.data + buffer.size, kLineEnd.back()));
}

}  // namespace

// How many of the first `count` bytes of `a` and `b` are equal before the first that differs.
// Invariant: the answer is that of a compare byte by byte. An unchanged page, the common case, is
// told in one compare of the whole; bytes that differ are then found a stretch at a time, so that
// the equal part costs what memcmp costs.
std::size_t equal_prefix(const char* a, const char* b, std::size_t count) {
  if (count == 0 || std::memcmp(a, b, count) == 0) return count;
  constexpr std::size_t kStretch = 256;
  std::size_t same = 0;
  while (count - same >= kStretch && std::memcmp(a + same, b + same, kStretch) == 0) same += kStretch;
  const std::size_t rest = count - same < kStretch ? count - same : kStretch;
  if (std::memcmp(a + same, b + same, rest) == 0) return same + rest;
  return static_cast<std::size_t>(std::mismatch(a + same, a + same + rest, b + same).first - a);
}

bool Output::due() const { return every_line || bytes.size >= kBlock; }

// Each line added ends short of a whole block, as the last one does.
bool Output::holds_undue(std::size_t more) const { return !every_line && bytes.size + more < kBlock; }

void Output::drop() {
  lines_dropped += line_ends(bytes);
  bytes.size = 0;
}

long Output::lines_short() const { return lines_dropped + line_ends(bytes); }

int ConsoleSink::write(Channel& channel, Output& output, bool ending) {
  Buffer& out = output.bytes;
  if (dropped) output.drop();
  const ConsoleWrite blocking = {output.on_error_terminal, &output.failed};
  while (out.size > 0) {
    // On the way out a console or FIFO may not hold us up: it gets what it takes at once.
    const bool bounded = ending && may_block;
    if (bounded && !wait_patiently(channel.handle)) {
      output.drop();
      output.failed = true;
      return ETIMEDOUT;
    }
    std::size_t count = out.size;
    if (bounded && count > kPipeChunk) count = kPipeChunk;
    const std::ptrdiff_t r = write_some(channel.handle, out.data, count, channel.placed ? -1 : channel.offset,
                                        may_block ? &blocking : nullptr);
    if (r < 0) {
      const int error = errno;
      output.failed = true;
      // A signal ended the write on the terminal before it took a byte: the run ends here, the
      // bytes dropped as when it ends from the handler (records/ending.cpp).
      if (error == EINTR) act_on_signal();
      return error;
    }
    channel.offset += r;
    if (output.on_error_terminal) note_taken({out.data, static_cast<std::size_t>(r)});
    // What the system took leaves the buffer at once, so that the way out never writes it twice.
    drop_front(out, static_cast<std::size_t>(r));
    if (out.size > 0) {
      // A signal cut the line short on the terminal (records/ending.cpp): the run ends here, the
      // rest dropped as when it ends from the handler, and the notice begins a line of its own.
      if (output.on_error_terminal && watch.pending != 0 && watch.dying == 0) output.failed = true;
      act_on_signal();
    }
  }
  return 0;
}

// A console shares its offset with others: where it stands and where the file ends are both
// taken from the system.
bool ConsoleSink::cut(Channel& channel) {
  if (!standard || dropped) return true;
  const std::int64_t end = regular_size(channel.handle);
  if (end < 0) return true;
  const std::int64_t position = offset_of(channel.handle);
  if (position < 0) return true;
  const std::int64_t length = cut_length({CutMoment::kClose, position, end, 0, true, false, false});
  if (length == kNoCut || cut_file(channel.handle, length) == 0) return true;
  cut_error = errno;
  return false;
}

void RewritingSink::begin(bool reads, bool writes, Origin from, std::int64_t size) {
  readable = reads;
  writable = writes;
  origin = from;
  begun = false;
  comparing = false;
  cut_pending = false;
  read_failed = false;
  discard = false;
  dropped = false;
  cut_error = 0;
  end = size;
  known.forget();
}

// Reads the old bytes where the held ones go and passes over the held bytes equal to them. At
// the first difference, or where the old bytes end, comparing stops and the handle is moved
// there for the writing; 0, or the errno of a failed read or seek.
int RewritingSink::pass_over_equal_bytes(Channel& channel, Output& output, Buffer& idle) {
  Buffer& out = output.bytes;
  const std::int64_t old_left = end - channel.offset;
  const std::size_t want =
      static_cast<std::int64_t>(out.size) < old_left ? out.size : static_cast<std::size_t>(old_left);
  if (!reserve(idle, want)) return ENOMEM;
  if (!channel.place()) return errno;
  std::size_t got = 0;
  while (got < want) {
    const std::ptrdiff_t r = read_some(channel.handle, idle.data + got, want - got);
    if (r < 0) {
      read_failed = true;
      return errno;
    }
    if (r == 0) {  // the file is shorter than it was: another process cut it
      end = channel.offset + static_cast<std::int64_t>(got);
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  const std::size_t same = equal_prefix(idle.data, out.data, got);
  known.note(channel.offset, out.data, same);
  channel.offset += static_cast<std::int64_t>(same);
  drop_front(out, same);
  if (out.size == 0) return 0;
  comparing = false;
  if (got != same && seek_file(channel.handle, channel.offset) < 0) return errno;
  return 0;
}

int RewritingSink::write(Channel& channel, Output& output, Buffer& idle) {
  Buffer& out = output.bytes;
  if (discard || dropped) output.drop();
  if (out.size == 0) return 0;
  // The file's earlier content, held back, goes first.
  if (int error = channel.catch_up(); error != 0) {
    if (error != kNeedsWrite) output.failed = true;
    if (error == kCutFailed) cut_error = channel.held.cut_error;
    return error;
  }
  if (!begun) {
    begun = true;
    if (channel.offset == 0) {
      known.size = 0;
    } else {
      known.forget();
    }
    if (end < 0) end = regular_size(channel.handle);
    comparing = readable && origin == Origin::kFound && end > channel.offset;
    cut_pending = !comparing;
  }
  if (comparing) {
    if (int error = pass_over_equal_bytes(channel, output, idle); error != 0) {
      output.failed = true;
      return error;
    }
    if (comparing) return 0;  // every byte so far equals the old one: nothing to write
    cut_pending = true;
  }
  if (!writable) return kNeedsWrite;  // a byte must change: the caller opens the file for writing
  if (cut_pending) {
    cut_pending = false;
    const std::int64_t length = cut_length({CutMoment::kRewriteBegins, channel.offset, end, out.size, true, false, false});
    if (length != kNoCut) {
      if (cut_file(channel.handle, length) != 0) {
        cut_error = errno;
        output.failed = true;  // nothing of this stretch may go out over the old bytes
        return kCutFailed;
      }
      end = length;
    }
  }
  while (out.size > 0) {
    const std::ptrdiff_t r =
        write_some(channel.handle, out.data, out.size, channel.placed ? -1 : channel.offset, nullptr);
    if (r < 0) {
      output.failed = true;
      return errno;
    }
    known.note(channel.offset, out.data, static_cast<std::size_t>(r));
    channel.offset += r;
    if (end >= 0 && channel.offset > end) end = channel.offset;
    drop_front(out, static_cast<std::size_t>(r));
    if (out.size > 0) act_on_signal();
  }
  return 0;
}

// A file is cut before its writing begins; it still extends past where its writing stopped only
// after a failed write, when another unit wrote it meanwhile (its end is then asked), or when
// its new bytes all equal its old ones and fewer. A stretch that handed nothing on leaves it as
// it is.
int RewritingSink::cut(Channel& channel, bool ending, std::int64_t& size_left) {
  size_left = -1;
  if (discard || dropped) return 0;
  if (!begun) {
    size_left = end;
    return 0;
  }
  std::int64_t known_end = end;
  if (!comparing && known_end < 0) known_end = regular_size(channel.handle);
  const std::int64_t length =
      cut_length({CutMoment::kClose, channel.offset, known_end, 0, true, comparing, ending});
  if (length != kNoCut) {
    if (!writable) return kNeedsWrite;
    if (cut_file(channel.handle, length) != 0) {
      cut_error = errno;
      return kCutFailed;
    }
    known_end = length;
  }
  end = known_end;
  size_left = known_end;
  return 0;
}

}  // namespace records

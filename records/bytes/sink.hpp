// Writing: one buffer of finished lines and the sink that hands them to the system. A console
// stream, or a named file that is no regular file, takes its bytes through a ConsoleSink: as
// they come, at the handle's offset, waiting for a reader as long as it takes while the run
// goes on and a bounded time on the way out. A named regular file takes them through a
// RewritingSink: compare, cut, write, in that order. Each block due is held against the old
// bytes at the same place (unless they are the run's own, Origin::kLeftByRun) and nothing is
// written while they are equal; from the first difference on, the file is cut as
// records/bytes/cut.hpp decides, then written by position. Neither keeps state beyond its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/bytes/channel.hpp"
#include "records/bytes/held_line.hpp"
#include "records/bytes/line.hpp"

namespace records {

/// How many of the first `count` bytes of `a` and `b` are equal before the first that differs.
std::size_t equal_prefix(const char* a, const char* b, std::size_t count);

/// Lines written through one connection and not yet handed to the system.
struct Output {
  Buffer bytes;             // finished lines, not yet handed on
  bool every_line = false;  // every line is handed on at once (a terminal, standard error)
  bool failed = false;      // a write failed: the bytes still held are dropped
  bool wrote = false;       // a line was written since the connection began
  bool on_error_terminal = false;  // it shows on the terminal standard error is on: it tells that terminal's line
  long lines_dropped = 0;   // lines written since the connection began and dropped: they never reached the system

  /// A new connection: nothing held, nothing written.
  void begin(bool each_line) {
    bytes.size = 0;
    every_line = each_line;
    failed = false;
    wrote = false;
    on_error_terminal = false;
    lines_dropped = 0;
  }
  /// Drops every byte held: its lines never reach the system.
  void drop();
  /// Lines written that have not reached the system: held, or dropped. A line is one line end.
  long lines_short() const;
  /// Room for `more` bytes after those held; null when memory runs out.
  Buffer* room(std::size_t more) { return reserve(bytes, more) ? &bytes : nullptr; }
  /// Whether a line just added is due to be handed on: every line, or a whole block.
  bool due() const;
  /// Whether `more` bytes of lines can be added with none of those lines due.
  bool holds_undue(std::size_t more) const;
};

/// A console stream, or a named file that is no regular file (a FIFO, a device).
struct ConsoleSink {
  bool may_block = false;  // not a regular file: a write may wait for a reader
  bool standard = false;   // a standard stream: its offset is shared, it is never closed here, and cut at its end
  bool dropped = false;    // the stream is one of the run's files: it takes no byte more and is never cut
  int cut_error = 0;       // the errno of the cut that failed last, for the diagnostic

  /// Hands every held byte on; 0, or the errno of the failed write (ETIMEDOUT: it took nothing on
  /// the way out, within its patience; EINTR: a signal ended a write to the terminal standard
  /// error is on, and no hook ended the run). What the system did not take stays held.
  int write(Channel& channel, Output& output, bool ending);
  /// A console that is a regular file is cut where the system's offset stands; false, `cut_error` its reason, when
  /// the cut fails.
  bool cut(Channel& channel);
};

/// A named regular file, rewritten from where its writing begins.
struct RewritingSink {
  bool readable = false;   // the handle reads too: old bytes can be compared
  bool writable = false;   // the handle writes; one that only reads compares, and asks for more (kNeedsWrite)
  Origin origin = Origin::kFound;  // whose bytes the old ones are
  bool begun = false;      // this stretch of writing has handed something on, or compared it
  bool comparing = false;  // every byte of this stretch so far equals the old one there: none written
  bool cut_pending = false;  // the cut before the stretch's first write is still to come
  bool read_failed = false;  // a read of the old bytes failed
  bool discard = false;    // a check told this file's change: what comes is compared no more
  bool dropped = false;    // the file is one with another name of the run: it takes no byte more and is never cut
  int cut_error = 0;       // the errno of the cut behind the last kCutFailed (the held line's too), for the diagnostic
  std::int64_t end = -1;   // the file's end as this handle left it, -1 when not known
  KnownContent known;      // the file's whole content, while it is small and written from its start

  /// A new connection to a file `size` bytes long (-1: not known).
  void begin(bool reads, bool writes, Origin from, std::int64_t size);
  /// A new stretch of writing begins at the channel's offset.
  void new_stretch() { begun = comparing = cut_pending = false; }
  /// Hands every held byte on, compared first; `idle` is the reader's buffer, free while writing.
  /// 0; kNeedsWrite (the bytes that differ stay held); kCutFailed, or the errno of the failed
  /// read (read_failed) or write.
  int write(Channel& channel, Output& output, Buffer& idle);
  /// Cuts the file where its writing stopped, when it still extends past that (`ending`: the run
  /// ends early, or this file's output failed); 0, kNeedsWrite or kCutFailed. `size_left` is then
  /// the file's size, or -1 when not known.
  int cut(Channel& channel, bool ending, std::int64_t& size_left);

 private:
  int pass_over_equal_bytes(Channel& channel, Output& output, Buffer& idle);
};

}  // namespace records

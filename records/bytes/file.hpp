// One connection's file or console stream: its channel (the handle, its offset, a line held on
// it), the line reader for what is read, and the output buffer with the one sink that takes what
// is written: a console sink for a console stream or a named file that is no regular file, a
// rewriting sink for a named regular file (records/bytes/sink.hpp). It reaches the system only
// through the calls of records/system/retry.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "records/bytes/channel.hpp"
#include "records/bytes/line_reader.hpp"
#include "records/system/os.hpp"
#include "records/bytes/sink.hpp"

namespace records {

struct File {
  Channel channel;               // the handle, its offset and the line held on it
  LineReader reader;             // bytes read and not yet taken
  Output output;                 // lines written and not yet handed on
  bool through_console = false;  // what is written goes through `console`, else through `rewrite`
  ConsoleSink console;           // the sink of a console stream or a named file that is no regular file
  RewritingSink rewrite;         // the sink of a named regular file

  /// Whether a handle is open.
  bool connected() const { return channel.handle >= 0; }
  /// Whether it is one of the standard streams.
  bool standard() const { return through_console && console.standard; }

  /// Opens `path` as `mode` says; false, with errno, when the system refuses.
  bool open(const char* path, OpenMode mode);
  /// Takes over `kept`, a handle for update on a regular file, at its start.
  void adopt(int kept);
  /// Gives up the handle without closing it; the handle, for the caller to keep.
  int release();
  /// Takes `content`, the whole file behind the handle just adopted, as read ahead; the handle stands at its end.
  bool preload(std::string_view content);
  /// Takes over a standard stream's handle; `writes` when output goes to it. False when the
  /// system cannot say what the handle is; else `status` tells.
  bool attach_console(int console_handle, bool writes, bool every_line, FileStatus& status);
  /// The named file just opened is `regular` (else written as a console is), `size` bytes long;
  /// `from_editor` when its first line may hold what an editor puts there.
  void name_file(bool regular, std::int64_t size, Origin origin, bool from_editor);
  /// Opens `path` as `mode` at `position` in place of the handle; false, the handle kept, when that fails.
  bool reopen(const char* path, OpenMode mode, std::int64_t position);
  /// Closes the handle, then opens `path` as `mode` in its place, waiting as long as the open
  /// waits (a FIFO's reader for a writer); false, with errno and the handle closed, when that fails.
  bool reopen_after_close(const char* path, OpenMode mode);
  /// Begins a stretch of writing at `position`, dropping what was read ahead; false when a seek fails.
  bool move_to(std::int64_t position);

  /// A line was added to the output: hands it on when due; 0 or as flush().
  int end_line() {
    output.wrote = true;
    return output.due() ? flush() : 0;
  }
  /// Hands every held byte to its sink; 0, kNeedsWrite (a byte must change and the handle only
  /// reads), kCutFailed, or the errno of the failed read or write (ETIMEDOUT: a console or FIFO
  /// that took nothing on the way out). What was not taken stays held.
  int flush();
  /// Flushes what is held unless a write failed before, then drops it (but on kNeedsWrite); 0 or as flush().
  int finish_output();
  /// Reads the next line into the fields of `layout`.
  LineRead read_line(std::span<const In> layout) { return reader.read_line(channel, layout); }
  /// Cuts the file where its writing stopped when it still extends past that; 0, kNeedsWrite or
  /// kCutFailed. `size_left` is then a named file's size, or -1 when it is not known.
  int cut(std::int64_t& size_left);
  /// The errno of the cut behind the last kCutFailed of flush() or cut(), for the diagnostic.
  int cut_error() const { return through_console ? console.cut_error : rewrite.cut_error; }
  /// Takes no byte more, for a file that is one with another name of the run: what is held, a line held on the
  /// handle included, is dropped, and the file is never cut.
  void drop_everything() {
    output.drop();
    channel.held.pending = false;
    console.dropped = true;
    rewrite.dropped = true;
  }
  /// Closes the handle, a line held on it handed on first (a standard stream's stays open); 0, or the errno.
  int close();
};

}  // namespace records

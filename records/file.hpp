// One open file or console stream, buffered: the bytes written and not yet handed to the
// system, the bytes read and not yet taken, the offset, whether a write failed, and the cut
// of a written file. A regular file that can be read back holds each block due against its old
// bytes at the same place and writes nothing while they are equal, so a file rewritten with
// its own bytes is left as it was, modification time included. From the first difference on
// the file is cut, when old bytes lie past what the first write surely replaces, then written;
// so at every instant it holds its old content, a prefix of it, a prefix of its new content,
// or all of it. A small file written whole again from its start (the scratch file, for every
// page) holds its new content back at its close, until any other call on its handle or another
// connection to the file needs it, or the run ends. It reaches the system only through the
// calls of records/retry.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/line.hpp"
#include "records/os.hpp"

namespace records {

/// How a read of one line ended.
enum class LineRead : unsigned char {
  kLine,      // a line was read
  kLastLine,  // a line was read and the file ended in its rest, before any line end
  kEnd,       // the file ended where the line needed a character
  kFailed,    // a read failed; errno says why
  kUtf16,     // the file's first line is UTF-16 text: a UTF-16 byte order mark, or a NUL in every other place
};

/// Bytes of a small file the handle remembers whole (the scratch file's one name line).
constexpr std::size_t kKnownMax = 64;

/// A small file's new content, written but held back from the system, which still holds an
/// earlier content of the same file. At most one file at a time. After the close that held it
/// back, only a unit that took the kept handle holds that handle, and counts it as open for
/// update on a regular file: it is never reopened for another direction.
struct HeldWrite {
  int handle = -1;               // the handle whose file lags behind, -1 for none
  int unit = 0;                  // the unit that wrote the bytes, for a diagnostic
  std::uint64_t device = 0;      // the file's device
  std::uint64_t inode = 0;       // and its number there
  char bytes[kKnownMax];         // the file's whole content as written
  std::size_t size = 0;          // bytes of `bytes`
  std::int64_t system_end = 0;   // the file's size as the system holds it
};
extern HeldWrite held_write;

struct File {
  int handle = -1;               // the system's handle, -1 when closed
  bool console = false;          // a console stream: its offset is shared, and it is never closed here
  bool line_flush = false;       // every line is handed to the system at once (terminal, stderr)
  bool may_block = false;        // a console that is not a regular file: a write may wait for a reader
  bool special = false;          // a named file that is not a regular file (a FIFO, a device): never cut
  bool failed = false;           // a write failed; the bytes still held are dropped
  bool wrote = false;            // a line was written through this handle
  bool readable = false;         // the handle was opened for reading too: old bytes can be read back
  bool left_by_run = false;      // this run wrote the file as it is: its bytes are this run's, never compared
  bool begun = false;            // this stretch of writing has begun
  bool comparing = false;        // every byte of this stretch so far equals the old one there: none written
  std::int64_t offset = 0;       // the handle's offset, as this program moved it
  bool placed = true;            // the system's offset for the handle is `offset`; else writes go there by
                                 // position, and a read goes there first
  std::int64_t end = -1;         // a named file's end as this handle left it, -1 when not known
  char whole[kKnownMax];         // the file's first bytes as this handle wrote them from its start
  std::size_t whole_size = kKnownMax + 1;  // bytes of `whole`; above kKnownMax when they are not all known
  Buffer out;                    // bytes written but not yet handed to the system
  Buffer in;                     // bytes read from the system
  std::size_t in_next = 0;       // first byte of `in` not yet taken
  bool check_start = false;      // the next line read is the file's first: a UTF-8 byte order mark is dropped, UTF-16 refused
  bool saw_cr = false;           // what was read holds a carriage return
  bool saw_lf = false;           // what was read holds a line feed

  /// Opens `path` as `mode` says; false, with errno, when the system refuses.
  bool open(const char* path, OpenMode mode);
  /// Takes over `kept`, a handle for update on a regular file, at its start.
  void adopt(int kept);
  /// Gives up the handle without closing it; the handle, for the caller to keep.
  int release();
  /// Takes `content`, the whole file behind the handle just adopted, as read ahead; the handle
  /// stands at its end.
  bool preload(std::string_view content);
  /// The whole content, when this handle wrote all of it and left the file that long; else empty.
  std::string_view whole_content() const;
  /// Takes over a console handle that is open from the start; `writes` when output goes to it.
  /// False when the system cannot say what the handle is; else `status` tells.
  bool attach_console(int console_handle, bool writes, bool every_line, FileStatus& status);
  /// Opens `path` as `mode` at `position` in place of the handle; false, the handle kept, when that fails.
  bool reopen(const char* path, OpenMode mode, std::int64_t position);
  /// Closes the handle, then opens `path` as `mode` in its place, waiting as long as the open
  /// waits (a FIFO's reader for a writer); false, with errno and the handle closed, when that fails.
  bool reopen_after_close(const char* path, OpenMode mode);
  /// The offset of the first byte read ahead and not yet taken.
  std::int64_t reading_position() const { return offset - static_cast<std::int64_t>(in.size - in_next); }
  /// Moves the handle to `position` and drops the bytes read ahead for a stretch of writing that
  /// begins there (a regular file's writes then go there by position, asking the system nothing
  /// now); false when the seek fails.
  bool move_to(std::int64_t position);

  /// Room for `more` bytes of output after those held; null when memory runs out.
  Buffer* room(std::size_t more);
  /// A line was added: hands on what is held when a line or a block is due; 0 or the errno of a failed write.
  int end_line();
  /// Hands every held byte to the system, the first of a stretch of writing after the cut; 0,
  /// kCutFailed, or the errno of the failed write (ETIMEDOUT: a console or FIFO that took nothing
  /// on the way out). What the system did not take stays held.
  int flush();
  /// Flushes what is held unless a write failed before, then drops it; 0 or the errno of a failed write.
  int finish_output();
  /// At a close, holds back instead the bytes of a small file this run left and now wrote
  /// again whole, from its start and nothing of it handed on yet, for unit `unit` on the file
  /// `device`/`inode`: false, nothing done, when that is not so or another file's write is held.
  bool hold_back(int unit, std::uint64_t device, std::uint64_t inode);

  /// Reads the next line into the fields of `layout`; its line end (LF or CR LF) never enters a field, nor
  /// a UTF-8 byte order mark that begins the first line when `check_start` is set.
  LineRead read_line(std::span<const In> layout);

  /// Cuts the file where its writing stopped when it still extends past that (a console; a file
  /// after a failed write; a file whose new bytes all equal its old ones, unless the run is
  /// ending early: that file is left whole); false when the cut fails. `size_left` is then the
  /// file's size, or -1 when it is not known.
  bool cut(std::int64_t& size_left);
  /// Closes the handle (a console's stays open); 0, or the errno of a failed close.
  int close();

 private:
  std::ptrdiff_t fill();
  bool place();
  LineRead pass_over_rest(bool end_of_file);
  int pass_over_equal_bytes();
  void note_known(const char* bytes, std::size_t count);
  bool cut_where_writing_begins(std::size_t count);
  bool look_at_start(const char* line, std::size_t seen);
  void reset(int new_handle, bool is_console);
};

/// flush(): the cut before a stretch of writing failed, and nothing of it was written.
constexpr int kCutFailed = -1;

/// Hands the write held back on `handle`, if any, to the system: the cut to its length first
/// when the system holds more, then the bytes. 0; else kCutFailed or the errno of the failed
/// write, and the write is dropped.
int catch_up(int handle);

}  // namespace records

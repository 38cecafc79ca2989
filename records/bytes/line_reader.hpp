// Reading lines: bytes filled from a channel into one buffer, split at line feeds (CR LF is one
// line end) into the fields of a layout, the rest of a long line passed over but counted, so that
// a caller learns how many columns each line had. Only a line that begins at the file's first
// byte is looked at for what an editor may put there: a UTF-8 byte order mark, passed over, or
// UTF-16 text, refused. After the last line a caller reads, the lines left are counted in what
// was read ahead and at most one more read, never by reading the rest of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/bytes/channel.hpp"
#include "records/bytes/layout.hpp"
#include "records/bytes/line.hpp"

namespace records {

/// How a read of one line ended.
enum class LineRead : unsigned char {
  kLine,      // a line was read
  kLastLine,  // a line was read and the file ended in its rest, before any line end
  kEnd,       // the file ended where the line needed a character
  kFailed,    // a read failed; errno says why
  kUtf16,     // the file's first line is UTF-16 text: a UTF-16 byte order mark, or a NUL in every other place
};

struct LineReader {
  Buffer in;                  // bytes read from the system
  std::size_t next = 0;       // first byte of `in` not yet taken
  bool check_start = false;   // the file may begin with what an editor put there: its first line is looked at
  bool saw_cr = false;        // what was read holds a carriage return
  bool saw_lf = false;        // what was read holds a line feed
  bool ended = false;         // a read met the end of the file
  std::size_t columns = 0;    // columns of the last line read, its line end and a byte order mark excluded

  /// A new connection: nothing read; `from_editor` when the file's first line is to be looked at.
  void begin(bool from_editor);
  /// Reads the next line from `channel` into the fields of `layout`; the line end never enters a field.
  LineRead read_line(Channel& channel, std::span<const In> layout);
  /// The file offset of the first byte read ahead and not yet taken.
  std::int64_t position(const Channel& channel) const {
    return channel.offset - static_cast<std::int64_t>(in.size - next);
  }
  /// The lines after the last one read: those read ahead, and those of one more read when `read_more` and the end
  /// was not met; `at_least` when the end was not met. A failed read ends the count there.
  LinesLeft lines_left(Channel& channel, bool read_more);
  /// Drops what was read ahead.
  void drop() { in.size = next = 0; }
  /// Takes `content`, the whole file, as read ahead; the channel then stands at its end.
  bool preload(Channel& channel, std::string_view content);

 private:
  // Kept out of line, so that a line taken whole from what was read ahead pays for none of its registers.
  [[gnu::noinline]] LineRead read_line_walked(Channel& channel, std::span<const In> layout, std::size_t width);
  std::ptrdiff_t fill(Channel& channel);
  LineRead pass_over_rest(Channel& channel, bool end_of_file);
  bool look_at_start(const char* line, std::size_t seen);
};

}  // namespace records

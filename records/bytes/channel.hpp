// One open handle and where this program left its offset, shared by the line reader and the
// sinks that read and write through it; and the line held back on it, which reaches the system
// before any other read or write on the handle does (records/bytes/held_line.hpp).
#pragma once

#include <cstdint>

#include "records/bytes/held_line.hpp"

namespace records {

struct Channel {
  int handle = -1;          // the system's handle, -1 when closed
  std::int64_t offset = 0;  // the handle's offset, as this program moved it
  bool placed = true;       // the system's offset for the handle is `offset`; else writes go there by
                            // position, and a read goes there first
  HeldLine held;            // the file's latest content, when a close held it back on this handle

  /// A new handle at offset 0, nothing held.
  void begin(int new_handle);
  /// Moves the system's offset to `offset` when it is elsewhere; false, with errno, when the seek fails.
  bool place();
  /// Hands the line held on the handle, if any, to the system; 0, kNeedsWrite, kCutFailed or the errno of the failed
  /// read or write.
  int catch_up() {
    if (!held.pending) return 0;
    placed = false;  // the compare may move the system's offset
    return held.hand_on(handle);
  }
};

}  // namespace records

#include "records/bytes/channel.hpp"

#include <cerrno>

#include "records/system/retry.hpp"

namespace records {

void Channel::begin(int new_handle) {
  handle = new_handle;
  offset = 0;
  placed = true;
  held.pending = false;
}

bool Channel::place() {
  if (placed) return true;
  if (seek_file(handle, offset) < 0) return false;
  placed = true;
  return true;
}

}  // namespace records

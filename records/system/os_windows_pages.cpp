// Large pages on Windows: none are asked for. They are locked memory from VirtualAlloc with
// MEM_LARGE_PAGES, for a process holding the privilege to lock pages in memory, which a user's
// console program has not; the static tables stay on normal pages of 4 KiB.
#include "records/system/pages.hpp"

namespace records {

void prefer_large_pages(void* start, std::size_t size) {
  static_cast<void>(start);
  static_cast<void>(size);
}

}  // namespace records

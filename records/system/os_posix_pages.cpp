// Large pages on a POSIX system: Linux's transparent huge pages, asked for a range with
// madvise(MADV_HUGEPAGE); a system without them asks nothing. A refusal (the kernel built
// without them, or set to "never") leaves the range on normal pages, as it was.
#include <sys/mman.h>

#include "records/system/pages.hpp"

namespace records {

void prefer_large_pages(void* start, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static_cast<void>(madvise(start, size, MADV_HUGEPAGE));
#else
  static_cast<void>(start);
  static_cast<void>(size);
#endif
}

}  // namespace records

// Large pages for the program's big static tables. A table of megabytes that a run fills (the
// entry texts, 5.1 MB) is first touched a page at a time, each touch a fault of the system's: on
// pages of 4 KiB, more than a thousand of them. Where the system offers pages of 2 MiB for a
// range that asks for them, a table aligned to kLargePage and asked for them before its first
// touch faults once for each 2 MiB. Invariant: asking changes no byte and fails in no way a run
// can see; it only changes how the system backs untouched memory. Linux is asked with
// madvise(MADV_HUGEPAGE) (used when its transparent huge pages are "always" or "madvise"). On
// Windows nothing is asked: its large pages are memory locked by VirtualAlloc(MEM_LARGE_PAGES)
// for a process with the privilege to lock pages, which a console program run by a user has not,
// so the tables stay on normal pages there, and kLargePage is a normal page.
#pragma once

#include <cstddef>

namespace records {

/// The size and alignment of the pages prefer_large_pages() asks for: 2 MiB on Linux, the normal page elsewhere.
#if defined(__linux__)
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;
#else
inline constexpr std::size_t kLargePage = 4096;
#endif

/// Asks the system to back the `size` bytes at `start` (both multiples of kLargePage), not yet touched, by large
/// pages where it offers them; a hint that never fails.
void prefer_large_pages(void* start, std::size_t size);

}  // namespace records

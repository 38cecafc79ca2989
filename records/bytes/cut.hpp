// Where a written file is cut: the one rule for every moment a cut is decided, plain code, no
// file touched. At every instant a file holds its old content, a prefix of it, a prefix of its
// new content, or all of it: before the first write of a stretch the file is cut only past what
// that write surely replaces (up to the end of the memory page where it begins: the system never
// leaves a write within one page half done), never below it; at a close it is cut where its
// writing stopped; a file whose new bytes all equal its old ones is cut only at a normal end, and
// never after a failure (a read of its old bytes that failed included): it stays whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace records {

/// When a cut is decided.
enum class CutMoment : unsigned char {
  kRewriteBegins,  // the first write of a stretch of writing is due at `position`
  kClose,          // the writing stopped at `position`: a close, or a held line handed on
};

/// What the rule looks at.
struct CutQuestion {
  CutMoment moment;       // when it is asked
  std::int64_t position;  // where the writing begins, or where it stopped
  std::int64_t end;       // the file's end as known, -1 when not known
  std::size_t count;      // kRewriteBegins: bytes of that first write
  bool begun;             // kClose: the stretch of writing handed something on (or was compared)
  bool all_equal;         // kClose: every byte of the stretch equals the old one there: none was written
  bool ending_early;      // kClose: the run is ending through its fatal path or a signal, or the file's output failed
};

constexpr std::int64_t kNoCut = -1;  // the file is left as long as it is
constexpr std::int64_t kMemoryPage = 4096;  // a write within one such page is never left half done

/// The length to cut the file to, or kNoCut.
std::int64_t cut_length(const CutQuestion& question);

}  // namespace records

#include "records/bytes/cut.hpp"

namespace records {

std::int64_t cut_length(const CutQuestion& q) {
  if (q.moment == CutMoment::kRewriteBegins) {
    // A file whose end is not known is cut where the writing begins. A cut to a length above 0
    // spares the file system the cost of emptying a file.
    if (q.end < 0) return q.position;
    const std::int64_t reached = q.position + static_cast<std::int64_t>(q.count);
    const std::int64_t page_end = (q.position / kMemoryPage + 1) * kMemoryPage;
    const std::int64_t replaced = reached < page_end ? reached : page_end;
    return q.end > replaced ? replaced : kNoCut;
  }
  if (!q.begun) return kNoCut;  // nothing went out since the file was last cut
  // Old bytes past the new end of a file rewritten with its own bytes are cut at a normal end;
  // a run that ends early, or a failure on the file, leaves it whole, as it was found.
  if (q.all_equal && (q.ending_early || q.end <= q.position)) return kNoCut;
  if (q.end < 0) return q.position;  // cannot tell: let the cut find out
  return q.end > q.position ? q.position : kNoCut;
}

}  // namespace records

// What a handle knows of a small file it writes whole from its start: the file's whole content
// while it fits (KnownContent), and a new content written but held back from the system (the
// held line). The held line is compared with what the system holds before it is handed on, so a
// file whose last content equals its old one is never written, nor needs to be writable.
// Invariant: while a line is held (`pending`), the system holds an earlier content of the file;
// hand_on leaves it held only when the file must change through a handle that only reads
// (kNeedsWrite), and otherwise the system holds the line (the cut to its length first, so the
// file holds a prefix of its old content until the write makes it whole) or the line is dropped
// with the failure. A known content is the file's first bytes as the handle wrote them, whole
// only while they follow one another from the start and fit in kKnownMax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

/// Bytes of a small file a handle remembers whole (the scratch file's one name line).
constexpr std::size_t kKnownMax = 64;

/// What a connection to a named file knows of its bytes as it begins.
enum class Origin : unsigned char {
  kFound,      // the file as the run found it, or as another connection wrote it
  kLeftByRun,  // a unit of this run wrote and closed it, and nothing wrote it since
};

/// A small file's whole content as a handle wrote it from its start, while it fits.
struct KnownContent {
  char bytes[kKnownMax];                // the file's first bytes
  std::size_t size = kKnownMax + 1;     // bytes of `bytes`; above kKnownMax when not all are known

  /// Forgets it all.
  void forget() { size = kKnownMax + 1; }
  /// `count` bytes now stand at `offset`: known while they follow the known ones and fit.
  void note(std::int64_t offset, const char* more, std::size_t count);
  /// Takes `content` as the whole file.
  void take(std::string_view content);
  /// The whole content, when it is known and the file is `end` bytes long; else empty.
  std::string_view whole(std::int64_t end) const;
};

/// A small file's new content, written but held back from the system.
struct HeldLine {
  bool pending = false;          // a line is held: the system still holds an earlier content
  int writer = 0;                // the unit that wrote it, for a diagnostic
  char bytes[kKnownMax];         // the file's whole content as written
  std::size_t size = 0;          // bytes of `bytes`
  std::int64_t system_end = 0;   // the file's size as the system holds it
  bool readable = false;         // the handle reads: what the system holds can be compared
  bool writable = false;         // the handle writes
  bool read_failed = false;      // the last hand_on failed reading what the system holds
  int cut_error = 0;             // the errno of the cut the last kCutFailed of hand_on met

  /// Hands the line to `handle`'s file unless the system holds it already: the cut first when the
  /// system holds more, then the bytes at its start. 0 (the line handed on); kNeedsWrite (kept:
  /// the handle must write); kCutFailed or the errno of a failed read or write (dropped).
  int hand_on(int handle);
};

/// A held line's hand_on, or a sink's write, failed in its cut.
constexpr int kCutFailed = -1;
/// A held line's hand_on, or a sink's write or cut, must change the file through a handle that only reads.
constexpr int kNeedsWrite = -2;

}  // namespace records

// The scratch file's shortcut. The run writes one small file (filename.txt) whole again for
// every page on one unit and reads it back on another. A named file that a unit of this run
// wrote and closed is left by the run: its bytes are the run's own until another connection
// writes it, and so, for a connection that begins on a left file (Origin::kLeftByRun), its old
// bytes are not compared before they are replaced (records/sink.hpp). And for a left file, or any
// named file of a unit told to hold its writes (records.hpp hold_small_writes):
//   - a close that wrote it whole from its start, kKnownMax bytes or fewer, holds the new content
//     back on the handle (the held line) instead of handing it to the system;
//   - its handle then stays open (the kept handle) for the next open of its name, with the file's
//     content when it is known whole, so that reading it back asks the system nothing; so does
//     the handle of a left file.
// The held line is compared with what the system holds before it is handed on, so a file whose
// last content equals its old one is never written, nor needs to be writable.
// Invariant: the system holds the file's latest content, or, while a line is held on its handle,
// an earlier one. A held line reaches the system, the cut to its length first, before any other
// read or write on its handle, before another connection to the file begins, and when the run
// ends. One handle at a time is kept. All of it trusts that nothing but this run changes the
// files of its folder while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/system/os.hpp"

namespace records {

struct File;
struct Failure;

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

/// A handle kept open after its unit closed a file left by the run.
struct KeptHandle {
  int handle = -1;            // the open handle, -1 for none
  int unit = 0;               // the unit that closed it, for a diagnostic
  FileId id = {0, 0};         // which file it is
  char name[kNameMax + 1];    // the file's name
  std::size_t name_length = 0;  // bytes of `name`
  KnownContent known;         // the whole file, when the handle knew it; the handle then stands at its end
  HeldLine held;              // the file's latest content, when a close held it back on the handle
};

/// A held line's hand_on, or a sink's write, failed in its cut.
constexpr int kCutFailed = -1;
/// A held line's hand_on, or a sink's write or cut, must change the file through a handle that only reads.
constexpr int kNeedsWrite = -2;

/// At the close of unit `number`, holds back the bytes it wrote instead of handing them on, when
/// its file was written whole from its start, is small, and is left by the run or the unit holds
/// its writes; false when not.
bool hold_back(int number);
/// Keeps unit `number`'s handle open for the next open of its name, closing the one kept before;
/// false with `failure` filled when that close fails (the new one is kept all the same).
bool keep_handle(int number, Failure& failure);
/// Gives `file` the kept handle when it is on `name`, at the file's start; false when there is none.
bool take_kept_handle(std::string_view name, File& file);
/// Hands on every line held on the file `id` but on `handle`, before another connection to it
/// begins, `handed` set when there was one; 0, or the failure of hand_on (kCutFailed: `cut_error` its reason).
int hand_on_lines_held(const FileId& id, int handle, bool& handed, int& cut_error);
/// A check's line for a file a run would change (records.cpp).
void tell_changed_file(const char* verb, std::string_view name);
/// Closes the kept handle, if any, its held line handed on first; false with `failure` filled when either fails.
bool close_kept_handle(Failure& failure);

}  // namespace records

// The working folder as the run sees it once its files are written: its names listed, a file read
// by a look, a name removed. Nothing here writes a byte, and a look, a listing and a removal follow
// no link: a name is looked into only while the name itself, not what a link leads to, is a regular
// file, and never when it reaches a file this run opened or a standard stream. A look reads the
// whole file, its status the same from before its first byte to after its last; a name is removed
// only while its status is still the one the look saw: the same file, size, modification and change
// times, proved and removed in one call of the seam (on Windows through one handle of the name, the
// folder's own file by its final path). Only kind_of_name follows links, to tell what a name leads to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/system/os.hpp"

namespace records {

constexpr std::size_t kLookLineMax = 1024;  // the longest line a look passes on, its line end left out

/// What one look at a file of the working folder saw.
struct Look {
  FileId id;              // which file the name reached
  std::int64_t size;      // its size in bytes
  std::int64_t modified;  // when its bytes last changed, as the system tells it
  std::int64_t changed;   // when its bytes or its status last changed
};

/// Takes one line a look read, its line end left out; false when the file can be no page.
using TakeLine = bool (*)(void* proof, std::string_view line);

/// What became of a name a removal was asked for.
enum class Removal : unsigned char {
  kRemoved,  // it reached the file the look saw, unchanged, and is gone
  kLeft,     // it reaches something else now: a file changed or put there since, a link, a folder
  kGone,     // no file has that name any more
};

/// A listing of the working folder, one name at a time.
struct Listing {
  int handle;         // the listing's handle, -1 when none
  FolderName entry;   // the name given last
};

/// Begins listing the working folder; false, with errno, when the system refuses.
bool begin_listing(Listing& listing);
/// The next name the listing calls a regular file or tells nothing of; false after the last (errno 0) or with errno.
bool next_name(Listing& listing, std::string_view& name);
/// Ends the listing.
void end_listing(Listing& listing);

/// What `name` reaches, links followed (Windows follows none here: a link there counts as a regular file): 0 once
/// `kind` is filled, else the errno (ENOENT: no file of that name). One call on POSIX.
int kind_of_name(std::string_view name, FileKind& kind);

/// True once `look` holds what `name` reaches and `take` took each of its lines, every one ending in a line end and
/// none longer than kLookLineMax, the file unchanged throughout; false for no regular file, a file of the run or a
/// stream, a failed read, a line refused or too long, bytes after the last line end, a change while it was read.
bool look_at(std::string_view name, Look& look, TakeLine take, void* proof);

/// Removes `name` if its status is still the one `look` saw (os.remove_as_seen); a refusal ends the run.
Removal remove_looked_at(std::string_view name, const Look& look, long removed_before);

/// Ends the run, kFailureStatus: the system refused to remove `name` (to list the folder when empty) for `error`.
[[noreturn]] void end_prune(std::string_view name, int error, long removed_before);

}  // namespace records

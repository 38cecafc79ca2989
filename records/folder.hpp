// The working folder as the run sees it once its files are written: its names listed, a file
// looked at, a name removed. Nothing here writes a byte, and a look, a listing and a removal
// follow no link: a name is looked into only while the name itself, not what a link leads to, is
// a regular file, and never when it reaches a file this run opened or a standard stream; a name
// is removed only while it still reaches, at the same size, the file its last look saw. Only
// kind_of_name follows links, to tell what a name leads to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/system/os.hpp"

namespace records {

constexpr std::size_t kHeadMax = 512;  // first bytes of a file a look keeps
constexpr std::size_t kTailMax = 32;   // last bytes of a file a look keeps

/// What one look at a file of the working folder saw.
struct Look {
  FileId id;              // which file the name reached
  std::int64_t size;      // its size in bytes
  char head[kHeadMax];    // its first bytes
  std::size_t head_size;  // bytes of `head`: the whole file when it is no longer
  char tail[kTailMax];    // its last bytes
  std::size_t tail_size;  // bytes of `tail`: the whole file when it is no longer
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

/// True once `look` holds what `name` reaches; false for no regular file, a file of the run or a stream, a failed read.
bool look_at(std::string_view name, Look& look);

/// Removes `name` if it still reaches the file `look` saw, at that size: false when left; a refusal ends the run.
bool remove_looked_at(std::string_view name, const Look& look, long removed_before);

/// Ends the run, kFailureStatus: the system refused to remove `name` (to list the folder when empty) for `error`.
[[noreturn]] void end_prune(std::string_view name, int error, long removed_before);

}  // namespace records

#include "records/folder.hpp"

#include <cerrno>
#include <cstring>

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/records.hpp"
#include "records/system/retry.hpp"
#include "records/state.hpp"
#include "records/written.hpp"
#include "records/bytes/line.hpp"

namespace records {

namespace {

// `name` as a path: false when it cannot be one.
bool as_path(std::string_view name, char (&path)[kNameMax + 1]) {
  if (name.empty() || name.size() > kNameMax || name.find('\0') != std::string_view::npos) return false;
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  return true;
}

// Whether the file `id` is one a look must not go into: a file of this run, or a standard stream.
bool of_the_run(std::string_view name, const FileId& id) {
  if (run_file(name, id).as != WrittenAs::kNot) return true;
  return (run_state.standard_output.known && run_state.standard_output.id == id) ||
         (run_state.standard_error.known && run_state.standard_error.id == id);
}

// Whether `status` is the one the look saw.
bool as_looked(const FileStatus& status, const Look& look) {
  return unchanged_since(status, {FileKind::kRegular, look.size, look.id.device, look.id.inode, look.modified, look.changed});
}

// Reads the open handle to its end, handing `take` each line; true once every line was taken and
// the last byte ended one.
bool read_lines(int handle, TakeLine take, void* proof) {
  static char block[64 * 1024];  // the bytes of one read
  char line[kLookLineMax + kLineEnd.size()];
  std::size_t held = 0;  // bytes of `line`: the line so far, with the first bytes of its line end
  for (;;) {
    const std::ptrdiff_t got = read_some(handle, block, sizeof block);
    if (got < 0) return false;
    if (got == 0) return held == 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(got); ++k) {
      if (held == sizeof line) return false;
      line[held++] = block[k];
      if (held >= kLineEnd.size() && std::string_view(line + held - kLineEnd.size(), kLineEnd.size()) == kLineEnd) {
        if (!take(proof, {line, held - kLineEnd.size()})) return false;
        held = 0;
      }
    }
  }
}

}  // namespace

bool begin_listing(Listing& listing) {
  listing.handle = open_folder_listing();
  return listing.handle >= 0;
}

bool next_name(Listing& listing, std::string_view& name) {
  for (;;) {
    act_on_signal();
    errno = 0;
    const int r = next_folder_name(listing.handle, &listing.entry);
    if (r <= 0) return false;
    const FolderName& entry = listing.entry;
    if (entry.kind_known && entry.kind != FileKind::kRegular) continue;
    name = {entry.name, entry.length};
    return true;
  }
}

void end_listing(Listing& listing) {
  if (listing.handle >= 0) close_folder_listing(listing.handle);
  listing.handle = -1;
}

// A system that tells no kind by name (Windows, ENOSYS) tells it of the name itself.
int kind_of_name(std::string_view name, FileKind& kind) {
  char path[kNameMax + 1];
  if (!as_path(name, path)) return EINVAL;
  if (kind_of_path(path, &kind) == 0) return 0;
  if (errno != ENOSYS) return errno;
  FileStatus status;
  if (status_of_name(path, &status) != 0) return errno;
  kind = status.kind == FileKind::kOther ? FileKind::kRegular : status.kind;
  return 0;
}

// The name's own status first: a link, a folder or a special file is never opened, so an open
// cannot wait on a FIFO or wake a device. The open that follows refuses a link put there since,
// and must reach the same file; its status after the last byte read must be the one before the
// first, or the lines taken may be of two versions of the file.
bool look_at(std::string_view name, Look& look, TakeLine take, void* proof) {
  char path[kNameMax + 1];
  FileStatus named;
  if (!as_path(name, path) || status_of_name(path, &named) != 0 || named.kind != FileKind::kRegular) return false;
  if (of_the_run(name, {named.device, named.inode})) return false;
  const int handle = open_file(path, OpenMode::kLook);
  if (handle < 0) return false;
  FileStatus status;
  bool seen = status_of(handle, &status) == 0 && status.kind == FileKind::kRegular &&
              status.device == named.device && status.inode == named.inode;
  if (seen) {
    look = {{status.device, status.inode}, status.size, status.modified, status.changed};
    seen = read_lines(handle, take, proof) && status_of(handle, &status) == 0 && as_looked(status, look);
  }
  close_file(handle);
  return seen;
}

// The seam proves the name and removes it in one call (records/system/os.hpp remove_as_seen): on
// POSIX the name's status and its unlink, one call apart; on Windows through the one handle it
// proved. A signal that came before ends the run before anything is removed.
Removal remove_looked_at(std::string_view name, const Look& look, long removed_before) {
  char path[kNameMax + 1];
  if (!as_path(name, path)) return Removal::kLeft;
  const FileStatus seen = {FileKind::kRegular, look.size, look.id.device, look.id.inode, look.modified, look.changed};
  act_on_signal();
  switch (remove_as_seen(path, seen)) {
    case 0: return Removal::kRemoved;
    case kNotAsSeen: return Removal::kLeft;
    case kNoSuchName: return Removal::kGone;
    default: end_prune(name, errno, removed_before);
  }
}

void end_prune(std::string_view name, int error, long removed_before) {
  end_run(describe_refused_prune(name, error, removed_before), kFailureStatus);
}

}  // namespace records

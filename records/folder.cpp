#include "records/folder.hpp"

#include <cerrno>
#include <cstring>

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/records.hpp"
#include "records/system/retry.hpp"
#include "records/state.hpp"
#include "records/written.hpp"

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

// Reads `size` bytes into `bytes` from the handle's offset; false when fewer come.
bool read_exactly(int handle, char* bytes, std::size_t size) {
  while (size > 0) {
    const std::ptrdiff_t got = read_some(handle, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Fills `look` from the open handle of a regular file of `size` bytes.
bool read_ends(int handle, std::int64_t size, Look& look) {
  const auto whole = static_cast<std::uint64_t>(size);
  look.head_size = whole < kHeadMax ? static_cast<std::size_t>(whole) : kHeadMax;
  if (!read_exactly(handle, look.head, look.head_size)) return false;
  look.tail_size = whole < kTailMax ? static_cast<std::size_t>(whole) : kTailMax;
  const std::int64_t tail_start = size - static_cast<std::int64_t>(look.tail_size);
  if (whole <= kHeadMax) {
    std::memcpy(look.tail, look.head + tail_start, look.tail_size);
    return true;
  }
  return seek_file(handle, tail_start) == tail_start && read_exactly(handle, look.tail, look.tail_size);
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
// and must reach the same file.
bool look_at(std::string_view name, Look& look) {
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
    look.id = {status.device, status.inode};
    look.size = status.size;
    seen = read_ends(handle, status.size, look);
  }
  close_file(handle);
  return seen;
}

// POSIX removes by name alone. The look that proved the file came right before; what is left
// is the time between the name's status here and the removal, one call apart.
bool remove_looked_at(std::string_view name, const Look& look, long removed_before) {
  char path[kNameMax + 1];
  FileStatus named;
  if (!as_path(name, path) || status_of_name(path, &named) != 0 || named.kind != FileKind::kRegular ||
      FileId{named.device, named.inode} != look.id || named.size != look.size) {
    return false;
  }
  act_on_signal();
  if (remove_name(path) != 0) end_prune(name, errno, removed_before);
  return true;
}

void end_prune(std::string_view name, int error, long removed_before) {
  end_run(describe_refused_prune(name, error, removed_before), kFailureStatus);
}


}  // namespace records

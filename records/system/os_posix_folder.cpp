// The seam's calls on a POSIX system for the working folder: the names a file has there, the
// folder's listing, a name's own status, a rename, a removal, a removal of the file a name was seen to reach.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "records/system/os.hpp"
#include "records/system/os_posix_shared.hpp"
#include "records/system/platform.hpp"

namespace records {


// An entry is looked at closer only when its number is the file's or it is a link (or the
// folder does not tell): one stat for a few entries of the folder at most.
int system_names_of(int handle, char* names, std::size_t size) {
  struct stat file;
  if (::fstat(handle, &file) != 0) return -1;
  const FileId target = {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
  const FileId* id = &target;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return -1;
  std::size_t used = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const bool candidate = entry->d_ino == id->inode || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    struct stat st;
    if (!candidate || ::fstatat(::dirfd(folder), entry->d_name, &st, 0) != 0) continue;
    if (static_cast<std::uint64_t>(st.st_dev) != id->device || static_cast<std::uint64_t>(st.st_ino) != id->inode) continue;
    const std::size_t length = std::strlen(entry->d_name) + 1;
    if (size - used < length) break;
    std::memcpy(names + used, entry->d_name, length);
    used += length;
  }
  ::closedir(folder);
  return static_cast<int>(used);
}

namespace {

// The working folder listed by the system's own call, getdents64, into one buffer of the seam's
// (one listing at a time): an open, one call per buffer of names, a close; no stat, no memory
// taken. The kind each entry tells is the name's own, a link's not followed.
struct Listing {
  alignas(8) char bytes[32768];  // entries the last call gave
  std::size_t size;              // bytes of `bytes` they fill
  std::size_t at;                // where the next entry begins
};
Listing listing;

}  // namespace

int system_open_folder() {
  listing.size = 0;
  listing.at = 0;
  return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int system_next_name(int folder, FolderName* entry) {
  for (;;) {
    if (listing.at >= listing.size) {
      const ssize_t got = ::getdents64(folder, listing.bytes, sizeof listing.bytes);
      if (got <= 0) return got < 0 ? -1 : 0;
      listing.size = static_cast<std::size_t>(got);
      listing.at = 0;
    }
    const char* record = listing.bytes + listing.at;
    unsigned short record_length = 0;
    unsigned char type = DT_UNKNOWN;
    std::memcpy(&record_length, record + offsetof(struct dirent64, d_reclen), sizeof record_length);
    std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
    ino64_t number = 0;
    std::memcpy(&number, record + offsetof(struct dirent64, d_ino), sizeof number);
    const char* name = record + offsetof(struct dirent64, d_name);
    listing.at += record_length;
    const std::size_t length = ::strnlen(name, record_length - offsetof(struct dirent64, d_name));
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.') || length > kNameMax) {
      continue;
    }
    std::memcpy(entry->name, name, length);
    entry->name[length] = '\0';
    entry->length = length;
    entry->kind_known = type != DT_UNKNOWN;
    entry->inode = static_cast<std::uint64_t>(number);
    switch (type) {
      case DT_REG: entry->kind = FileKind::kRegular; break;
      case DT_DIR: entry->kind = FileKind::kFolder; break;
      case DT_FIFO: entry->kind = FileKind::kFifo; break;
      case DT_SOCK: entry->kind = FileKind::kSocket; break;
      case DT_CHR:
      case DT_BLK: entry->kind = FileKind::kDevice; break;
      default: entry->kind = FileKind::kOther; break;  // a link, or a kind the listing does not tell
    }
    return 1;
  }
}

int system_close_folder(int folder) { return ::close(folder); }

int system_name_status(const char* path, FileStatus* status) {
  struct stat st;
  if (::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  posix::fill_status(st, status);
  return 0;
}

namespace {

// Whether `a` and `b` differ, and only in ASCII letter case.
bool only_case_differs(const char* a, const char* b) {
  bool differs = false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (*a == *b) continue;
    const char upper_a = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    const char upper_b = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (upper_a != upper_b) return false;
    differs = true;
  }
  return differs && *a == *b;
}

}  // namespace

// A folder that ignores letter case takes a rename to another spelling of the same name for one
// onto the file itself: the kernel's folders of FAT do nothing, exFAT through FUSE removes the
// file as the target it replaces. Such a rename passes through a name of the program's own that
// holds the new spelling (never one that is there), which a run killed in between leaves, for
// the next to finish.
int system_rename(const char* from, const char* to) {
  if (!only_case_differs(from, to)) return ::rename(from, to);
  char passing[kNameMax + 1];
  if (!renaming_name(to, passing)) return -1;
  struct stat st;
  if (::lstat(passing, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (::rename(from, passing) != 0) return -1;
  if (::rename(passing, to) == 0) return 0;
  const int error = errno;
  ::rename(passing, from);  // back under its old name
  errno = error;
  return -1;
}

std::ptrdiff_t system_link_target(const char* path, char* target, std::size_t size) {
  return ::readlink(path, target, size);
}

int system_path_status(const char* path, FileStatus* status) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  posix::fill_status(st, status);
  return 0;
}


// POSIX removes by name alone: the name's own status, a link not followed, then the unlink, one
// call apart; what is left is the time between the two.
int system_remove_as_seen(const char* path, const FileStatus* seen) {
  FileStatus now;
  if (system_name_status(path, &now) != 0) return errno == ENOENT ? kNoSuchName : kNotAsSeen;
  if (!unchanged_since(now, *seen)) return kNotAsSeen;
  return ::unlink(path);
}

}  // namespace records

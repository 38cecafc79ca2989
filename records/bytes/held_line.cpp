#include "records/bytes/held_line.hpp"

#include <cerrno>
#include <cstring>

#include "records/bytes/cut.hpp"
#include "records/system/retry.hpp"

namespace records {

void KnownContent::note(std::int64_t offset, const char* more, std::size_t count) {
  if (size > kKnownMax) return;
  if (offset != static_cast<std::int64_t>(size) || count > kKnownMax - size) {
    forget();
    return;
  }
  std::memcpy(bytes + size, more, count);
  size += count;
}

void KnownContent::take(std::string_view content) {
  // A content of more than kKnownMax bytes is not known whole (every caller's fits).
  if (content.size() > kKnownMax) {
    forget();
    return;
  }
  if (!content.empty()) std::memcpy(bytes, content.data(), content.size());
  size = content.size();
}

std::string_view KnownContent::whole(std::int64_t end) const {
  if (size > kKnownMax || end != static_cast<std::int64_t>(size)) return {};
  return {bytes, size};
}

// What the system holds is read and compared first: a line equal to it is not written. Else the
// cut first, so that the file holds a prefix of its old content until the write (within one
// memory page) makes it whole.
int HeldLine::hand_on(int handle) {
  read_failed = false;
  if (readable && system_end == static_cast<std::int64_t>(size)) {
    char old[kKnownMax];
    std::size_t got = 0;
    if (size > 0 && seek_file(handle, 0) < 0) {
      pending = false;
      return errno;
    }
    while (got < size) {
      const std::ptrdiff_t r = read_some(handle, old + got, size - got);
      if (r < 0) {
        pending = false;
        read_failed = true;
        return errno;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got == size && std::memcmp(old, bytes, size) == 0) {
      pending = false;
      return 0;
    }
  }
  if (!writable) return kNeedsWrite;
  pending = false;
  int error = 0;
  const std::int64_t length =
      cut_length({CutMoment::kClose, static_cast<std::int64_t>(size), system_end, 0, true, false, false});
  if (length != kNoCut && cut_file(handle, length) != 0) {
    cut_error = errno;
    error = kCutFailed;
  }
  for (std::size_t done = 0; error == 0 && done < size;) {
    const std::ptrdiff_t r = write_some(handle, bytes + done, size - done, static_cast<std::int64_t>(done), nullptr);
    if (r < 0) error = errno;
    else done += static_cast<std::size_t>(r);
  }
  return error;
}

}  // namespace records

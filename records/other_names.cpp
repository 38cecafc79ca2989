#include "records/other_names.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "records/system/signals.hpp"

namespace records {

namespace {

constexpr int kKeptMax = 1024;                   // other names kept: a site's folder holds a few
constexpr std::size_t kKeptBytes = 64 * 1024;   // their bytes together

struct Kept {
  char bytes[kKeptBytes];           // the names, one after another
  std::uint32_t start[kKeptMax];    // where each begins in `bytes`
  std::uint16_t length[kKeptMax];   // and its bytes
  int count;                        // names kept
  std::size_t used;                 // bytes of `bytes` taken
  bool complete;                    // the listing went through to its end and every other name is here
  bool overflowed;                  // a name found no room: nothing kept counts
};
Kept kept;  // zero, as static storage is, until a listing keeps a name

}  // namespace

void begin_keeping_other_names() {
  kept.count = 0;
  kept.used = 0;
  kept.complete = false;
  kept.overflowed = false;
}

void keep_other_name(const FolderName& entry) {
  if (entry.kind_known && entry.kind != FileKind::kRegular) return;  // what next_name() passes over
  if (kept.overflowed) return;
  if (kept.count == kKeptMax || kKeptBytes - kept.used < entry.length) {
    kept.overflowed = true;
    return;
  }
  std::memcpy(kept.bytes + kept.used, entry.name, entry.length);
  kept.start[kept.count] = static_cast<std::uint32_t>(kept.used);
  kept.length[kept.count] = static_cast<std::uint16_t>(entry.length);
  kept.used += entry.length;
  ++kept.count;
}

void end_keeping_other_names() { kept.complete = !kept.overflowed; }

bool begin_other_names(OtherNames& walk) {
  walk.listing.handle = -1;
  if (kept.complete) {
    walk.next = 0;
    return true;
  }
  walk.next = -1;
  return begin_listing(walk.listing);
}

bool next_other_name(OtherNames& walk, std::string_view& name) {
  if (walk.next < 0) return next_name(walk.listing, name);
  act_on_signal();
  errno = 0;
  if (walk.next >= kept.count) return false;
  name = {kept.bytes + kept.start[walk.next], kept.length[walk.next]};
  ++walk.next;
  return true;
}

void end_other_names(OtherNames& walk) { end_listing(walk.listing); }

}  // namespace records

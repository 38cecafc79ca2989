#include "records/written.hpp"

namespace records {

namespace {

// An open-addressed table of the files written, by identity; each holds a 64-bit hash of its
// name, so two names are told apart but for one chance in 2^64.
constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

struct Written {
  std::uint64_t device;     // which file it is
  std::uint64_t inode;      // (see `device`)
  std::uint64_t name_hash;  // the name it was written under
  bool used;                // the slot holds a file
};

Written written[kSlots];
int count = 0;  // slots used

std::uint64_t hash_of(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The slot of the file, or the empty slot where it goes.
Written& slot_of(std::uint64_t device, std::uint64_t inode) {
  std::uint64_t mixed = (device * 0x9e3779b97f4a7c15ull) ^ inode;
  mixed ^= mixed >> 29;
  std::uint32_t slot = static_cast<std::uint32_t>(mixed * 0xbf58476d1ce4e5b9ull >> 32) & (kSlots - 1);
  while (written[slot].used && (written[slot].device != device || written[slot].inode != inode)) {
    slot = (slot + 1) & (kSlots - 1);
  }
  return written[slot];
}

}  // namespace

bool note_written(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  Written& entry = slot_of(device, inode);
  if (entry.used) return true;  // a file keeps the name it was first written under
  if (count == kWrittenMax) return false;
  entry = {device, inode, hash_of(name), true};
  ++count;
  return true;
}

bool written_under_another_name(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  const Written& entry = slot_of(device, inode);
  return entry.used && entry.name_hash != hash_of(name);
}

}  // namespace records

#include "records/written.hpp"

#include "records/probe.hpp"

namespace records {

namespace {

// An open-addressed table of the files written, each by a 64-bit hash of its identity and one
// of the name it was written under, so two files or two names are told apart but for one
// chance in 2^64; 16 bytes a slot keep the table at 1 MiB.
constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

struct Written {
  std::uint64_t file;       // which file it is, hashed; 0 for an empty slot
  std::uint64_t name_hash;  // the name it was written under
};

Written written[kSlots];
int count = 0;  // slots used

bool own_file[kUnitCount];  // the unit's files may not be files the run wrote under other names

std::uint64_t file_hash(std::uint64_t device, std::uint64_t inode) {
  std::uint64_t mixed = (device * 0x9e3779b97f4a7c15ull) ^ inode;
  mixed ^= mixed >> 29;
  mixed *= 0xbf58476d1ce4e5b9ull;
  mixed ^= mixed >> 32;
  return mixed == 0 ? 1 : mixed;
}

// The slot of the file `device`/`inode`, or the empty slot where it goes. The search begins at
// the slot its number on the device gives, its higher bits folded in: files made one after
// another have neighbouring numbers, so a run's files fill neighbouring slots and the table's
// memory is touched only where it is used, and numbers a power of two apart do not pile up on
// one slot.
Written& slot_of(std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t file = file_hash(device, inode);
  const std::uint64_t start = inode ^ (inode >> 16) ^ (inode >> 32) ^ (inode >> 48) ^ (device * 0x9e3779b97f4a7c15ull);
  return written[probe(static_cast<std::uint32_t>(start), kSlots,
                       [file](std::uint32_t slot) { return written[slot].file == 0 || written[slot].file == file; })];
}

}  // namespace

bool note_written(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  Written& entry = slot_of(device, inode);
  if (entry.file != 0) return true;  // a file keeps the name it was first written under
  if (count == kWrittenMax) return false;
  entry = {file_hash(device, inode), fnv1a<std::uint64_t>(name)};
  ++count;
  return true;
}

WrittenAs written_as(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  const Written& entry = slot_of(device, inode);
  if (entry.file == 0) return WrittenAs::kNot;
  return entry.name_hash == fnv1a<std::uint64_t>(name) ? WrittenAs::kThisName : WrittenAs::kAnotherName;
}

void require_own_file(int number) {
  if (number >= 0 && number < kUnitCount) own_file[number] = true;
}

bool own_file_required(int number) { return number >= 0 && number < kUnitCount && own_file[number]; }

}  // namespace records

#include "records/written.hpp"

#include <cstring>

#include "records/probe.hpp"
#include "records/state.hpp"

namespace records {

namespace {

constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

WrittenFiles::Slot table[kSlots];  // the slots of run.written, zero until used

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
WrittenFiles::Slot& slot_of(WrittenFiles::Slot* slots, std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t file = file_hash(device, inode);
  const std::uint64_t start = inode ^ (inode >> 16) ^ (inode >> 32) ^ (inode >> 48) ^ (device * 0x9e3779b97f4a7c15ull);
  return slots[probe(static_cast<std::uint32_t>(start), kSlots,
                     [slots, file](std::uint32_t slot) { return slots[slot].file == 0 || slots[slot].file == file; })];
}

}  // namespace

bool note_written(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  WrittenFiles& written = run.written;
  if (written.slots == nullptr) written.slots = table;
  WrittenFiles::Slot& entry = slot_of(written.slots, device, inode);
  if (entry.file != 0) return true;  // a file keeps the name it was first written under
  if (written.count == kWrittenMax) return false;
  entry = {file_hash(device, inode), fnv1a<std::uint64_t>(name)};
  ++written.count;
  return true;
}

WrittenAs written_as(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  if (run.written.slots == nullptr) return WrittenAs::kNot;
  const WrittenFiles::Slot& entry = slot_of(run.written.slots, device, inode);
  if (entry.file == 0) return WrittenAs::kNot;
  return entry.name_hash == fnv1a<std::uint64_t>(name) ? WrittenAs::kThisName : WrittenAs::kAnotherName;
}

void forget_written() {
  if (run.written.slots != nullptr) std::memset(run.written.slots, 0, kSlots * sizeof(WrittenFiles::Slot));
  run.written.slots = nullptr;
  run.written.count = 0;
}

void require_own_file(int number) {
  if (number >= 0 && number < kUnitCount) run.written.own_file[number] = true;
}

bool own_file_required(int number) { return number >= 0 && number < kUnitCount && run.written.own_file[number]; }

}  // namespace records

#include "records/written.hpp"

#include <cstring>

#include "records/bytes/probe.hpp"
#include "records/state.hpp"

namespace records {

namespace {

constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

WrittenFiles::Slot table[kSlots];  // the slots of run_state.written, zero until used
static_assert(sizeof table == 2621440, "records/written.hpp tells the table's size: 2.5 MiB");

std::uint64_t file_hash(const FileId& id) {
  std::uint64_t mixed = (id.device * 0x9e3779b97f4a7c15ull) ^ id.inode;
  mixed ^= mixed >> 29;
  mixed *= 0xbf58476d1ce4e5b9ull;
  mixed ^= mixed >> 32;
  return mixed == 0 ? 1 : mixed;
}

// The slot of the file `id`, or the empty slot where it goes. The search begins at the slot its
// number on the device gives, its higher bits folded in: files made one after another have
// neighbouring numbers, so a run's files fill neighbouring slots and the table's memory is
// touched only where it is used, and numbers a power of two apart do not pile up on one slot.
WrittenFiles::Slot& slot_of(WrittenFiles::Slot* slots, const FileId& id) {
  const std::uint64_t file = file_hash(id);
  const std::uint64_t start =
      id.inode ^ (id.inode >> 16) ^ (id.inode >> 32) ^ (id.inode >> 48) ^ (id.device * 0x9e3779b97f4a7c15ull);
  return slots[probe(static_cast<std::uint32_t>(start), kSlots,
                     [slots, file](std::uint32_t slot) { return slots[slot].file == 0 || slots[slot].file == file; })];
}

}  // namespace

bool note_file(std::string_view name, const FileId& id) {
  WrittenFiles& written = run_state.written;
  if (written.slots == nullptr) written.slots = table;
  WrittenFiles::Slot& entry = slot_of(written.slots, id);
  if (entry.file != 0) return true;  // a file keeps the name it was first opened by
  if (written.count == kWrittenMax) return false;
  entry.file = file_hash(id);
  entry.name_hash = fnv1a<std::uint64_t>(name);
  const std::size_t kept = name.size() < WrittenFiles::kShown ? name.size() : WrittenFiles::kShown;
  std::memcpy(entry.shown, name.data(), kept);
  entry.long_name = name.size() > kept;
  entry.wrote = false;
  ++written.count;
  return true;
}

bool note_written(const FileId& id) {
  if (run_state.written.slots == nullptr) return false;
  WrittenFiles::Slot& entry = slot_of(run_state.written.slots, id);
  if (entry.file == 0 || entry.wrote) return false;
  entry.wrote = true;
  return true;
}

RunFile run_file(std::string_view name, const FileId& id) {
  if (run_state.written.slots == nullptr) return {WrittenAs::kNot, false, {}};
  const WrittenFiles::Slot& entry = slot_of(run_state.written.slots, id);
  if (entry.file == 0) return {WrittenAs::kNot, false, {}};
  static char shown[WrittenFiles::kShown + 3];
  std::size_t size = 0;
  while (size < WrittenFiles::kShown && entry.shown[size] != '\0') ++size;
  std::memcpy(shown, entry.shown, size);
  std::size_t length = size;
  if (entry.long_name) {
    std::memcpy(shown + size, "...", 3);
    length += 3;
  }
  const WrittenAs as = entry.name_hash == fnv1a<std::uint64_t>(name) ? WrittenAs::kThisName : WrittenAs::kAnotherName;
  return {as, entry.wrote, {shown, length}};
}

void forget_written() {
  if (run_state.written.slots != nullptr) std::memset(run_state.written.slots, 0, kSlots * sizeof(WrittenFiles::Slot));
  run_state.written.slots = nullptr;
  run_state.written.count = 0;
}

}  // namespace records

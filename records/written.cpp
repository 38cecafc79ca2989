#include "records/written.hpp"

#include <cstring>

#include "records/bytes/probe.hpp"
#include "records/state.hpp"

namespace records {

namespace {

constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

WrittenFiles::Slot table[kSlots];  // the slots of run_state.written, zero until used
static_assert(sizeof table == 2621440, "records/written.hpp tells the table's size: 2.5 MiB");

// ---- the names' hash, eight bytes a step ----
// Invariant: name_hash() is a function of the name's bytes and length alone, so a name hashes
// alike whenever it is looked up, and two names tell apart but for about one chance in 2^64:
// the length goes in first, then each word of eight bytes (the last one the name's last eight,
// overlapping the one before; a name of fewer bytes in one word, zero above), each through a
// mix that loses no bit. Names of one length cover each byte exactly so, and the mix after each
// word spreads every bit over the whole hash.

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t name_hash(std::string_view name) {
  const char* bytes = name.data();
  const std::size_t size = name.size();
  std::uint64_t h = mix(0x9e3779b97f4a7c15ull ^ size);
  if (size < 8) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < size; ++k) word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
    return mix(h ^ word);
  }
  std::size_t at = 0;
  for (; at + 8 < size; at += 8) h = mix(h ^ word_at(bytes + at));
  return mix(h ^ word_at(bytes + size - 8));
}

std::uint64_t file_hash(const FileId& id) {
  std::uint64_t mixed = (id.device * 0x9e3779b97f4a7c15ull) ^ id.inode;
  mixed ^= mixed >> 29;
  mixed *= 0xbf58476d1ce4e5b9ull;
  mixed ^= mixed >> 32;
  return mixed == 0 ? 1 : mixed;
}

// Where the search for the file `id` begins: its number on the device, its higher bits folded in.
// Files made one after another have neighbouring numbers, so a run's files fill neighbouring
// slots and the table's memory is touched only where it is used, and numbers a power of two
// apart do not pile up on one slot.
std::uint32_t start_of(const FileId& id) {
  return static_cast<std::uint32_t>(id.inode ^ (id.inode >> 16) ^ (id.inode >> 32) ^ (id.inode >> 48) ^
                                    (id.device * 0x9e3779b97f4a7c15ull));
}

// The slot of the file hashed `file` (its identity `id`), or the empty slot where it goes.
WrittenFiles::Slot& slot_of(WrittenFiles::Slot* slots, const FileId& id, std::uint64_t file) {
  return slots[probe(start_of(id), kSlots,
                     [slots, file](std::uint32_t slot) { return slots[slot].file == 0 || slots[slot].file == file; })];
}

WrittenFiles::Slot& slot_of(WrittenFiles::Slot* slots, const FileId& id) { return slot_of(slots, id, file_hash(id)); }

// Fills the empty slot `entry` with the file hashed `file`, first opened under `name` (hashed `name_hash`).
bool fill(WrittenFiles::Slot& entry, std::uint64_t file, std::uint64_t name_hash, std::string_view name) {
  if (run_state.written.count == kWrittenMax) return false;
  entry.file = file;
  entry.name_hash = name_hash;
  const std::size_t kept = name.size() < WrittenFiles::kShown ? name.size() : WrittenFiles::kShown;
  std::memcpy(entry.shown, name.data(), kept);
  entry.long_name = name.size() > kept;
  entry.wrote = false;
  ++run_state.written.count;
  return true;
}

// The name a slot keeps, as a diagnostic shows it: its first bytes, "..." after them when longer.
std::string_view shown_of(const WrittenFiles::Slot& entry) {
  static char shown[WrittenFiles::kShown + 3];
  std::size_t size = 0;
  while (size < WrittenFiles::kShown && entry.shown[size] != '\0') ++size;
  std::memcpy(shown, entry.shown, size);
  std::size_t length = size;
  if (entry.long_name) {
    std::memcpy(shown + size, "...", 3);
    length += 3;
  }
  return {shown, length};
}

}  // namespace

bool note_file(std::string_view name, const FileId& id) {
  WrittenFiles& written = run_state.written;
  if (written.slots == nullptr) written.slots = table;
  const std::uint64_t file = file_hash(id);
  WrittenFiles::Slot& entry = slot_of(written.slots, id, file);
  if (entry.file != 0) return true;  // a file keeps the name it was first opened by
  return fill(entry, file, name_hash(name), name);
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
  const WrittenAs as = entry.name_hash == name_hash(name) ? WrittenAs::kThisName : WrittenAs::kAnotherName;
  return {as, entry.wrote, shown_of(entry)};
}

// ---- one look for an open ----
// Invariant: a look finds what run_file() finds, with one probe and one hash of the name (none
// for the name the file was first opened by, whose hash its slot keeps), and copies the name it
// shows only when shown_name() asks; note_looked_file() notes the file as note_file() would, in
// the slot the look found, which stays the one until another file is noted (the slots only
// fill, and only note_file() and note_looked_file() fill them).

FileLook look_up_file(std::string_view name, const FileId& id) {
  WrittenFiles& written = run_state.written;
  if (written.slots == nullptr) written.slots = table;
  FileLook look = {{WrittenAs::kNot, false, {}}, nullptr, file_hash(id), name_hash(name)};
  look.slot = &slot_of(written.slots, id, look.file_hash);
  if (look.slot->file != 0) {
    look.file = {look.slot->name_hash == look.name_hash ? WrittenAs::kThisName : WrittenAs::kAnotherName,
                 look.slot->wrote, {}};
  }
  return look;
}

// ---- the kept file's slot ----
// Invariant: `kept_look` is empty, or holds a file `id` and the slot slot_of() finds for it, filled
// with it: a filled slot keeps its file until forget_written() empties the table and `kept_look`
// with it, so the slot is the one again, and what it tells (the name's hash, whether the run
// wrote the file) is read from it at each look. The kept handle's file, opened by its first
// name again and again (twice a page), is found without a hash or a probe.

namespace {

struct KeptLook {
  FileId id = {0, 0};                  // the file last looked up by its first name and found in the table
  WrittenFiles::Slot* slot = nullptr;  // its slot; null for none
};

KeptLook kept_look;  // the file the last look by a first name found

}  // namespace

// A file in the table was noted under the name it was first opened by, whose hash its slot keeps:
// the name that is that one hashes alike, and the look tells what look_up_file() would.
FileLook look_up_file_by_first_name(std::string_view name, const FileId& id) {
  WrittenFiles& written = run_state.written;
  if (kept_look.slot != nullptr && kept_look.id == id) {
    WrittenFiles::Slot* slot = kept_look.slot;
    return {{WrittenAs::kThisName, slot->wrote, {}}, slot, slot->file, slot->name_hash};
  }
  if (written.slots == nullptr) written.slots = table;
  FileLook look = {{WrittenAs::kNot, false, {}}, nullptr, file_hash(id), 0};
  look.slot = &slot_of(written.slots, id, look.file_hash);
  if (look.slot->file != 0) kept_look = {id, look.slot};
  if (look.slot->file == 0) {
    look.name_hash = name_hash(name);
    return look;
  }
  look.name_hash = look.slot->name_hash;
  look.file = {WrittenAs::kThisName, look.slot->wrote, {}};
  return look;
}

std::string_view shown_name(const FileLook& look) {
  return look.slot == nullptr || look.slot->file == 0 ? std::string_view() : shown_of(*look.slot);
}

bool note_looked_file(const FileLook& look, std::string_view name) {
  if (look.slot->file != 0) return true;  // a file keeps the name it was first opened by
  return fill(*look.slot, look.file_hash, look.name_hash, name);
}

void forget_written() {
  kept_look = {};
  if (run_state.written.slots != nullptr) std::memset(run_state.written.slots, 0, kSlots * sizeof(WrittenFiles::Slot));
  run_state.written.slots = nullptr;
  run_state.written.count = 0;
}

}  // namespace records

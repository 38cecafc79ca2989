#include "records/written.hpp"

#include <cstring>

#include "records/bytes/probe.hpp"
#include "records/state.hpp"

namespace records {

namespace {

using Entry = WrittenFiles::Entry;

constexpr std::uint32_t kSlots = 2 * kWrittenMax;  // a power of two, never more than half full

// ---- the dense table ----
// Invariant: entries[1] to entries[count] hold the files noted, in the order they were noted,
// and every other entry is zero; an index slot is 0 or the place of one of them, each place in
// one slot, the one a probe from the file's start stops at. The places run from 1 to
// kWrittenMax, so two bytes hold each, and entries[0], never filled, is the empty entry that
// the empty slots lead to: a probe reads one entry's file a slot, the empty one's too.

std::uint16_t index[kSlots];     // the slots probed, zero until used
Entry entries[kWrittenMax + 1];  // the files noted, zero until used
static_assert(kWrittenMax <= 0xffff, "the place of the last entry fits in an index slot");
static_assert(sizeof index == 131072, "records/written.hpp tells the index's size: 128 KiB, 32 pages");
static_assert(sizeof(Entry) == 40, "records/written.hpp tells an entry's size");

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
// index slots, and numbers a power of two apart do not pile up on one slot.
std::uint32_t start_of(const FileId& id) {
  return static_cast<std::uint32_t>(id.inode ^ (id.inode >> 16) ^ (id.inode >> 32) ^ (id.inode >> 48) ^
                                    (id.device * 0x9e3779b97f4a7c15ull));
}

// The index slot of the file hashed `file` (its identity `id`), or the empty slot where it goes.
std::uint16_t& slot_of(const FileId& id, std::uint64_t file) {
  return index[probe(start_of(id), kSlots, [file](std::uint32_t slot) {
    const std::uint64_t there = entries[index[slot]].file;
    return there == 0 || there == file;
  })];
}

// The entry of the file `id`, the empty one when the run has not opened it. Out of line: the
// note of a unit's first write, which inlines the rest, seldom needs the probe (below).
[[gnu::noinline]] Entry& entry_of(const FileId& id) { return entries[slot_of(id, file_hash(id))]; }

// ---- the entry last found or filled ----
// Invariant: `last_entry` is empty (its file 0, which no identity hashes to), or holds the hash
// of a file and the entry filled with it: a filled entry keeps its file until forget_written()
// empties the table and `last_entry` with it, so the entry is the file's whenever it is read.
// An open looks its file up, then the unit's first write notes that the run wrote it: that
// file's entry is found by its hash, without a probe.

struct LastEntry {
  std::uint64_t file = 0;  // the file's identity, hashed; 0 for none
  Entry* entry = nullptr;  // its entry
};

LastEntry last_entry;  // the entry a look found or a note filled last

// The entry of the file `id`, hashed `file`, by the entry last found or filled when it is that one.
Entry& entry_of(const FileId& id, std::uint64_t file) {
  return file == last_entry.file ? *last_entry.entry : entry_of(id);
}

// Notes the file hashed `file`, first opened under `name` (hashed `name_hash`), in the next
// entry, and its place in the empty index slot `slot`.
bool fill(std::uint16_t& slot, std::uint64_t file, std::uint64_t name_hash, std::string_view name) {
  WrittenFiles& written = run_state.written;
  if (written.count == kWrittenMax) return false;
  const int place = written.count + 1;
  Entry& entry = entries[place];
  entry.file = file;
  entry.name_hash = name_hash;
  const std::size_t kept = name.size() < WrittenFiles::kShown ? name.size() : WrittenFiles::kShown;
  std::memcpy(entry.shown, name.data(), kept);
  entry.long_name = name.size() > kept;
  entry.wrote = false;
  slot = static_cast<std::uint16_t>(place);
  written.count = place;
  last_entry = {file, &entry};
  return true;
}

// The name an entry keeps, as a diagnostic shows it: its first bytes, "..." after them when longer.
std::string_view shown_of(const Entry& entry) {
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
  const std::uint64_t file = file_hash(id);
  std::uint16_t& slot = slot_of(id, file);
  if (slot != 0) return true;  // a file keeps the name it was first opened by
  return fill(slot, file, name_hash(name), name);
}

RunFile run_file(std::string_view name, const FileId& id) {
  const Entry& entry = entry_of(id);
  if (entry.file == 0) return {WrittenAs::kNot, false, {}};
  const WrittenAs as = entry.name_hash == name_hash(name) ? WrittenAs::kThisName : WrittenAs::kAnotherName;
  return {as, entry.wrote, shown_of(entry)};
}

// ---- one look for an open ----
// Invariant: a look finds what run_file() finds, with one probe and one hash of the name (none
// for the name the file was first opened by, whose hash its entry keeps), and copies the name it
// shows only when shown_name() asks; note_looked_file() notes the file as note_file() would, in
// the index slot the look found, which stays the one until another file is noted (the slots
// only fill, and only note_file() and note_looked_file() fill them), and in the next entry.

FileLook look_up_file(std::string_view name, const FileId& id) {
  FileLook look = {{WrittenAs::kNot, false, {}}, nullptr, nullptr, file_hash(id), name_hash(name)};
  look.slot = &slot_of(id, look.file_hash);
  look.entry = &entries[*look.slot];
  if (look.entry->file != 0) {
    look.file = {look.entry->name_hash == look.name_hash ? WrittenAs::kThisName : WrittenAs::kAnotherName,
                 look.entry->wrote, {}};
    last_entry = {look.file_hash, look.entry};
  }
  return look;
}

// ---- the kept file's entry ----
// Invariant: `kept_look` is empty, or holds a file `id` and the entry entry_of() finds for it,
// filled with it: a filled entry keeps its file until forget_written() empties the table and
// `kept_look` with it, so the entry is the one again, and what it tells (the name's hash,
// whether the run wrote the file) is read from it at each look. The kept handle's file, opened
// by its first name again and again (twice a page), is found without a hash or a probe, and so
// is its entry when a unit first writes it.

namespace {

struct KeptLook {
  FileId id = {0, 0};      // the file last looked up by its first name and found in the table
  Entry* entry = nullptr;  // its entry; null for none
};

KeptLook kept_look;  // the file the last look by a first name found

}  // namespace

// A file in the table was noted under the name it was first opened by, whose hash its entry keeps:
// the name that is that one hashes alike, and the look tells what look_up_file() would.
FileLook look_up_file_by_first_name(std::string_view name, const FileId& id) {
  if (kept_look.entry != nullptr && kept_look.id == id) {
    Entry* entry = kept_look.entry;
    return {{WrittenAs::kThisName, entry->wrote, {}}, entry, nullptr, entry->file, entry->name_hash};
  }
  FileLook look = {{WrittenAs::kNot, false, {}}, nullptr, nullptr, file_hash(id), 0};
  look.slot = &slot_of(id, look.file_hash);
  look.entry = &entries[*look.slot];
  if (look.entry->file != 0) kept_look = {id, look.entry};
  if (look.entry->file == 0) {
    look.name_hash = name_hash(name);
    return look;
  }
  look.name_hash = look.entry->name_hash;
  look.file = {WrittenAs::kThisName, look.entry->wrote, {}};
  last_entry = {look.file_hash, look.entry};
  return look;
}

// The file a unit first writes is, but seldom, the one its open looked up just before: the kept
// file is found by its identity, another by its hash, and any other by a probe.
bool note_written(const FileId& id) {
  Entry& entry = kept_look.entry != nullptr && kept_look.id == id ? *kept_look.entry : entry_of(id, file_hash(id));
  if (entry.file == 0 || entry.wrote) return false;
  entry.wrote = true;
  return true;
}

std::string_view shown_name(const FileLook& look) {
  return look.entry == nullptr || look.entry->file == 0 ? std::string_view() : shown_of(*look.entry);
}

bool note_looked_file(const FileLook& look, std::string_view name) {
  if (look.entry->file != 0) return true;  // a file keeps the name it was first opened by
  return fill(*look.slot, look.file_hash, look.name_hash, name);
}

void forget_written() {
  kept_look = {};
  last_entry = {};
  WrittenFiles& written = run_state.written;
  if (written.count != 0) {
    std::memset(index, 0, sizeof index);
    std::memset(entries + 1, 0, static_cast<std::size_t>(written.count) * sizeof(Entry));
  }
  written.count = 0;
}

}  // namespace records

#include "records/spelling.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/bytes/ascii.hpp"
#include "records/bytes/probe.hpp"
#include "records/case_blind.hpp"
#include "records/check.hpp"
#include "records/diagnostic.hpp"
#include "records/folder.hpp"
#include "records/state.hpp"
#include "records/system/retry.hpp"

namespace records {

namespace {

constexpr std::uint32_t kSlots = 1u << 16;  // names kept at most, less one: zeroed static storage, 2 MiB

struct Spelling {
  std::uint64_t folded;         // the name's hash, ASCII letter case aside; 0 for an empty slot
  char name[kSpelledMax + 1];   // the name as the folder spells it, NUL-padded
  bool passing;                 // no file bears the name: one is on its way to it, under the rename's own name
};

Spelling spellings[kSlots];
std::uint32_t kept = 0;      // slots used
bool listed = false;         // the folder was listed for its spellings this run

std::uint64_t folded_hash(std::string_view name) {
  const std::uint64_t hash = fnv1a<std::uint64_t>(name, ascii_lower);
  return hash != 0 ? hash : 1;
}

// The slot of the name `name` folds as: its spelling, or an empty slot.
Spelling& slot_of(std::string_view name) {
  const std::uint64_t folded = folded_hash(name);
  const std::uint32_t at = probe(static_cast<std::uint32_t>(folded), kSlots, [folded, name](std::uint32_t slot) {
    const Spelling& s = spellings[slot];
    return s.folded == 0 || (s.folded == folded && same_ignoring_ascii_case(s.name, name));
  });
  return spellings[at];
}

// Keeps the spelling `name` of a file there, `passing` when the file bears the name a rename of
// letter case gave it on its way to `name`; a file that bears the name itself comes first.
void keep(std::string_view name, bool passing) {
  if (name.size() > static_cast<std::size_t>(kSpelledMax) || kept + 1 >= kSlots) return;
  Spelling& slot = slot_of(name);
  if (slot.folded != 0 && !(slot.passing && !passing)) return;
  if (slot.folded == 0) ++kept;
  slot.folded = folded_hash(name);
  std::memset(slot.name, 0, sizeof slot.name);
  name.copy(slot.name, name.size());
  slot.passing = passing;
}

// The name a rename of letter case was taking `name` to: `name` bears the program's own
// renaming name (records/system/os.hpp); empty for any other.
std::string_view on_its_way_to(std::string_view name) {
  if (name.size() <= kRenamingPrefix.size() + kRenamingSuffix.size() || !name.starts_with(kRenamingPrefix) ||
      !name.ends_with(kRenamingSuffix)) {
    return {};
  }
  return name.substr(kRenamingPrefix.size(), name.size() - kRenamingPrefix.size() - kRenamingSuffix.size());
}

// Keeps the spelling of every short name of the folder; a listing refused or cut short keeps what it gave.
void list_spellings() {
  listed = true;
  Listing listing;
  if (!begin_listing(listing)) return;
  std::string_view name;
  while (next_name(listing, name)) {
    const std::string_view to = on_its_way_to(name);
    if (to.empty()) {
      keep(name, false);
    } else {
      keep(to, true);
    }
  }
  end_listing(listing);
}

}  // namespace

bool give_spelling(int number, std::string_view name) {
  const Unit& unit = run_state.units[number];
  if (!unit.content.holds.empty()) {
    folder_letter_case(name);
    return false;
  }
  if (name.size() > static_cast<std::size_t>(kSpelledMax) || !folder_ignores_case(name)) return false;
  if (!listed) list_spellings();
  Spelling& slot = slot_of(name);
  if (slot.folded == 0 || (!slot.passing && std::string_view(slot.name) == name)) return false;  // new, or spelled so
  if (checking()) return true;
  char to[kSpelledMax + 1] = {};
  name.copy(to, name.size());
  char from[kNameMax + 1];
  if (slot.passing) {
    // A run killed between a rename's two steps left the file under the rename's own name.
    if (!renaming_name(slot.name, from)) die(failure_unconnected(number, "rename", os.message(errno), name));
  } else {
    std::memcpy(from, slot.name, sizeof slot.name);
  }
  if (rename_name(from, to) != 0) die(failure_unconnected(number, "rename", os.message(errno), name));
  std::memcpy(slot.name, to, sizeof to);
  slot.passing = false;
  return false;
}

void forget_spellings() {
  if (kept > 0) std::memset(spellings, 0, sizeof spellings);
  kept = 0;
  listed = false;
  forget_case_blind();
}

}  // namespace records

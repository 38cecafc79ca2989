#include "records/one_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "records/bytes/names.hpp"
#include "records/bytes/probe.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/kept_file.hpp"
#include "records/other_names.hpp"
#include "records/records.hpp"
#include "records/state.hpp"
#include "records/system/retry.hpp"
#include "records/units.hpp"

namespace records {

namespace {

constexpr int kNamesMax = kWrittenMax;             // names one run may note
constexpr std::uint32_t kSlots = 2 * kNamesMax;    // a power of two, never more than half full

// One name of the run, in the order the run first opens it, and the file the listing found it reach.
struct RunName {
  char bytes[kShortNameMax];  // the name
  unsigned char length;       // its bytes
  unsigned char unit;         // the unit that opens it
  bool writes;                // the run writes it; else it reads it (the dictionary)
  bool told;                  // `id` is the system's own; else `id.inode` alone is known, the listing's number
  FileId id;                  // the file the name reaches

  std::string_view name() const { return {bytes, length}; }
};

RunName names[kNamesMax];         // the names noted, in the order the run opens them first
int name_count;                   // names noted
// Two bytes a slot, so that a run touches half the pages: 1 + a place in `names` is at most kNamesMax.
static_assert(kNamesMax <= 0xffff);
std::uint16_t by_name[kSlots];    // 1 + the place in `names` of each name hashed there, 0 for an empty slot
std::uint16_t by_inode[kSlots];   // 1 + the place of the first name the listing gave each file number, 0: none

std::uint32_t inode_start(std::uint64_t inode) {
  const std::uint64_t mixed = (inode ^ (inode >> 29)) * 0xbf58476d1ce4e5b9ull;
  return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

// The place in `names` of `name`, or -1.
int place_of(std::string_view name) {
  if (name.empty() || name.size() > kShortNameMax) return -1;
  const std::uint32_t slot = probe(fnv1a<std::uint32_t>(name), kSlots, [name](std::uint32_t s) {
    return by_name[s] == 0 || names[by_name[s] - 1].name() == name;
  });
  return static_cast<int>(by_name[slot]) - 1;
}

// Whether two names the listing gave one file number reach one file: the system is asked about
// a name only then, its own status (a link's target was asked already), since a listing over
// layers of file systems may give two files one number. A name that is a link all the same (one a
// listing shows as a plain file with its target's number, as Wine does) is asked what it leads to.
bool one_file(RunName& a, RunName& b) {
  for (RunName* named : {&a, &b}) {
    if (named->told) continue;
    char path[kShortNameMax + 1];
    named->name().copy(path, named->length);
    path[named->length] = '\0';
    FileStatus status;
    if (status_of_name(path, &status) != 0) return false;
    if (status.kind == FileKind::kOther && status_of_path(path, &status) != 0) return false;
    if (status.kind != FileKind::kRegular) return false;
    named->id = {status.device, status.inode};
    named->told = true;
  }
  return a.id == b.id;
}

}  // namespace

void note_run_name(int unit, std::string_view name, bool writes) {
  name = name_of_field(name);
  if (name.empty() || name.size() > kShortNameMax || name_count == kNamesMax) return;
  const std::uint32_t slot = probe(fnv1a<std::uint32_t>(name), kSlots, [name](std::uint32_t s) {
    return by_name[s] == 0 || names[by_name[s] - 1].name() == name;
  });
  if (by_name[slot] != 0) return;  // a name keeps its first place
  RunName& noted = names[name_count];
  name.copy(noted.bytes, name.size());
  noted.length = static_cast<unsigned char>(name.size());
  noted.unit = static_cast<unsigned char>(unit);
  noted.writes = writes;
  by_name[slot] = static_cast<std::uint16_t>(++name_count);
}

namespace {

// Of all pairs of names on one file, the one the run would meet first: the run would open the
// names in the order they were noted, the first of two names on one file would pass and the
// second be refused, naming the first. So the pair refused is the one whose second name comes
// first; its first is the first of its file's names.
struct FirstPair {
  int first = -1;   // of the pair to refuse, its first name
  int second = -1;  // and its second

  void keep(int a, int b) {
    const int low = a < b ? a : b;
    const int high = a < b ? b : a;
    if (second < 0 || high < second) {
      first = low;
      second = high;
    }
  }
};

constexpr int kLinkStepsMax = 8;       // links followed from a name before it is left to its open
constexpr std::size_t kLinkPathMax = 4096;  // bytes of the longest path a link followed may hold

// The working folder's own file, asked of the system the first time a link needs it.
struct TheFolder {
  FileId id{};         // the folder's file, once asked
  int asked = 0;       // 0: not yet; 1: `id` is known; -1: the system did not tell

  bool known() {
    if (asked == 0) {
      FileStatus status;
      asked = status_of_path(".", &status) == 0 ? 1 : -1;
      if (asked == 1) id = {status.device, status.inode};
    }
    return asked == 1;
  }
};

// The place of the run's name that the link `link` leads to through links that lead to no file
// yet, where that name is in this folder: a file the run would create through the link. -1 when
// the links end elsewhere, in a file, or past kLinkStepsMax.
int dangling_into_the_run(const char* link, TheFolder& folder) {
  char at[kNameMax + 1];
  std::size_t length = std::strlen(link);
  std::memcpy(at, link, length + 1);
  for (int step = 0; step < kLinkStepsMax; ++step) {
    char target[kLinkPathMax];
    const std::ptrdiff_t got = target_of_link(at, target, sizeof target - 1);
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof target - 1) return -1;
    target[got] = '\0';
    // The folder the target is in: this one, where it has no slash or its folder part is this folder.
    char* slash = std::strrchr(target, '/');
    if (slash != nullptr) {
      if (slash[1] == '\0') return -1;
      FileStatus status;
      char folder_part[kLinkPathMax];
      const std::size_t part = slash == target ? 1 : static_cast<std::size_t>(slash - target);
      std::memcpy(folder_part, target, part);
      folder_part[part] = '\0';
      if (!folder.known() || status_of_path(folder_part, &status) != 0 ||
          FileId{status.device, status.inode} != folder.id) {
        return -1;
      }
    }
    const char* base = slash != nullptr ? slash + 1 : target;
    length = std::strlen(base);
    if (length > kNameMax) return -1;
    const int place = place_of({base, length});
    if (place >= 0) return place;
    std::memmove(at, base, length + 1);  // a link there leads on; any other name ends the way

  }
  return -1;
}

// Notes what the name at `place` reaches: `listed` the listing's number for it, 0 when the listing
// gave none; a link's target is asked of the system, and a link that leads to no file yet is
// followed by its names. A second name found on a file keeps the pair in `pair`.
void place_name(int place, const FolderName& entry, std::uint64_t listed, TheFolder& folder, FirstPair& pair) {
  RunName& named = names[place];
  // Regular files alone: the open refuses any other for what it is, before a byte goes to it.
  if (entry.kind_known && entry.kind != FileKind::kRegular && entry.kind != FileKind::kOther) return;
  if (entry.kind_known && entry.kind == FileKind::kOther) {
    // A link: the file it leads to; one that leads to no file yet, the name of this run it would create.
    FileStatus status;
    if (status_of_path(entry.name, &status) != 0) {
      if (errno != ENOENT) return;
      const int reached = dangling_into_the_run(entry.name, folder);
      if (reached >= 0 && reached != place) pair.keep(place, reached);
      return;
    }
    if (status.kind != FileKind::kRegular) return;
    named.id = {status.device, status.inode};
    named.told = true;
  } else if (listed != 0) {
    named.id = {0, listed};
    named.told = false;
  } else {
    return;  // nothing tells its number: left to the opens
  }
  const std::uint32_t slot = probe(inode_start(named.id.inode), kSlots, [&named](std::uint32_t s) {
    return by_inode[s] == 0 || names[by_inode[s] - 1].id.inode == named.id.inode;
  });
  if (by_inode[slot] == 0) {
    by_inode[slot] = static_cast<std::uint16_t>(place + 1);
    return;
  }
  const int earlier = static_cast<int>(by_inode[slot]) - 1;
  if (!one_file(named, names[earlier])) return;  // two files of one number: the second is left to its open
  pair.keep(place, earlier);
  if (place < earlier) by_inode[slot] = static_cast<std::uint16_t>(place + 1);
}

// A folder that may not be listed: each name's own status, in the order noted, stands for its entry.
void place_names_one_by_one(TheFolder& folder, FirstPair& pair) {
  for (int place = 0; place < name_count; ++place) {
    act_on_signal();
    FolderName entry;
    const RunName& named = names[place];
    named.name().copy(entry.name, named.length);
    entry.name[named.length] = '\0';
    entry.length = named.length;
    FileStatus own;
    if (status_of_name(entry.name, &own) != 0) continue;  // no such name yet: nothing reaches it
    entry.kind_known = true;
    entry.kind = own.kind;
    entry.inode = own.inode;
    place_name(place, entry, own.kind == FileKind::kRegular ? own.inode : 0, folder, pair);
  }
}

}  // namespace

void refuse_names_of_one_file() {
  if (name_count < 2) return;
  TheFolder folder;
  FirstPair pair;
  const int listing = open_folder_listing();
  if (listing >= 0) {
    // The run's one listing: the names that are none of the run's are kept for the look for stale pages.
    begin_keeping_other_names();
    FolderName entry;
    int got;
    while ((got = next_folder_name(listing, &entry)) > 0) {
      act_on_signal();
      const int place = place_of({entry.name, entry.length});
      if (place >= 0) {
        place_name(place, entry, entry.inode, folder, pair);
      } else {
        keep_other_name(entry);
      }
    }
    if (got == 0) end_keeping_other_names();
    close_folder_listing(listing);
  } else {
    place_names_one_by_one(folder, pair);
  }
  if (pair.second < 0) return;
  const RunName& refused = names[pair.second];
  const RunName& opened = names[pair.first];
  refuse_one_file(refused.unit, "open", refused.name(), refused.id,
                  {WrittenAs::kAnotherName, opened.writes, opened.name()});
}

void refuse_one_file(int number, const char* operation, std::string_view name, const FileId& id,
                     const RunFile& other) {
  // From here on nothing reaches the file through any of its names.
  for (int unit = run_state.named_units.next(0); unit < kUnitCount; unit = run_state.named_units.next(unit + 1)) {
    if (run_state.units[unit].connected_to(id)) run_state.units[unit].file.drop_everything();
  }
  drop_kept_line(id);
  const char* cause = other.wrote ? "the file system takes this name for another that this run wrote: one file for both"
                                  : "the file system takes this name for another that this run opened: one file for both";
  char line[2 * kNameMax + 32];
  std::size_t size = 0;
  for (std::string_view part : {name, std::string_view(" and "), other.shown, std::string_view(" are one file")}) {
    const std::size_t room = sizeof line - size < part.size() ? sizeof line - size : part.size();
    part.copy(line + size, room);
    size += room;
  }
  end_run(describe(failure_unconnected(number, operation, cause, name), {std::string_view(line, size)}), kFailureStatus);
}

void forget_run_names() {
  std::memset(by_name, 0, sizeof by_name);
  std::memset(by_inode, 0, sizeof by_inode);
  name_count = 0;
}

}  // namespace records

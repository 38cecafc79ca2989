#include "conversion/stale.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "conversion/page_proof.hpp"
#include "records/bytes/names.hpp"
#include "records/case_blind.hpp"
#include "records/other_names.hpp"
#include "records/records.hpp"

namespace halvok {

namespace {

constexpr std::string_view kPageSuffix = ".htm";
constexpr std::size_t kPageNameSize = 5 + kPageSuffix.size();
constexpr int kShownMax = 5;  // stale pages named in the line of a run without --prune

// The first kShownMax names of the stale pages, in byte order.
struct Shown {
  char names[kShownMax][kPageNameSize];  // the names, each of kPageNameSize bytes
  int count;                             // names held
  void keep(std::string_view name) {
    int at = count;
    while (at > 0 && std::string_view(names[at - 1], kPageNameSize) > name) --at;
    if (at == kShownMax) return;
    const int last = count < kShownMax ? count : kShownMax - 1;
    for (int k = last; k > at; --k) std::memcpy(names[k], names[k - 1], kPageNameSize);
    std::memcpy(names[at], name.data(), kPageNameSize);
    if (count < kShownMax) ++count;
  }
};

// `value` in decimal digits, in `digits`.
std::string_view decimal(long value, char (&digits)[24]) {
  return {digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)};
}

// The line of a run without --prune: how many stale pages, the first of their names, how to remove them.
void tell_found(long found, const Shown& shown) {
  char digits[24];
  char more_digits[24];
  const bool one = found == 1;
  const bool more = found > shown.count;
  std::string_view name[kShownMax];
  std::string_view comma[kShownMax];
  for (int k = 0; k < shown.count; ++k) {
    name[k] = {shown.names[k], kPageNameSize};
    comma[k] = k > 0 ? ", " : "";
  }
  records::note({decimal(found, digits),
                 one ? " stale page, of a key no longer in halvok-kx.txt: "
                     : " stale pages, of keys no longer in halvok-kx.txt: ",
                 comma[0], name[0], comma[1], name[1], comma[2], name[2], comma[3], name[3], comma[4], name[4],
                 more ? " and " : "", more ? decimal(found - shown.count, more_digits) : "", more ? " more" : "",
                 one ? "; run again with --prune to remove it" : "; run again with --prune to remove them"});
}

}  // namespace

bool page_shaped(std::string_view name) {
  return name.size() == kPageNameSize && name.ends_with(kPageSuffix) && records::refused_name_cause(name) == nullptr;
}

bool proves_page(std::string_view name, records::Look& look) {
  records::Field<5> key;
  name.copy(key.data(), key.size());
  PageProof proof = begin_proof(key);
  return records::look_at(name, look, take_page_line, &proof) && proof.whole();
}

namespace {

// Walks the folder's stale pages, each proved, calling `each(name, look)` for every one; 0 once
// the listing went through to its end, else the errno of the listing refused or cut short. The
// names are those of the run's one listing that are no name of the run (records/other_names.hpp):
// a current key's page is never stale, so the names the run writes are not needed here.
// A name that differs from a key's only in case is stale only where the folder is proved to tell
// case apart (records/case_blind.hpp: the run's one answer, found at the dictionary's open).
template <typename Each>
int walk_stale_pages(const StaleKeys& keys, Each each) {
  records::OtherNames walk;
  if (!records::begin_other_names(walk)) return errno;
  records::Look look;
  std::string_view name;
  while (records::next_other_name(walk, name)) {
    // page_shaped(), its name rules asked only of a name that is no current key's page.
    if (name.size() != kPageNameSize || !name.ends_with(kPageSuffix)) continue;
    records::Field<5> key;
    name.copy(key.data(), key.size());
    if (keys.is_key(key) || records::refused_name_cause(name) != nullptr) continue;
    if (keys.folds_to_key(key) && !records::folder_tells_case_apart(kSpellingWitness)) continue;
    if (!proves_page(name, look)) continue;
    each(name, look);
  }
  const int error = errno;
  records::end_other_names(walk);
  return error;
}

}  // namespace

void sweep_stale_pages(bool prune, const StaleKeys& keys) {
  long found = 0;  // stale pages found; with prune, removed
  Shown shown = {};
  const int error = walk_stale_pages(keys, [prune, &found, &shown](std::string_view name, const records::Look& look) {
    if (!prune) {
      ++found;
      shown.keep(name);
      return;
    }
    switch (records::remove_looked_at(name, look, found)) {
      case records::Removal::kRemoved:
        ++found;
        records::note({"removed ", name});
        break;
      case records::Removal::kLeft:
        records::note({"left ", name, ": it changed after it was proved a stale page"});
        break;
      case records::Removal::kGone:
        break;
    }
  });
  if (error != 0) {
    if (prune) records::end_prune({}, error, found);
    return;  // a folder that may not be listed, or a listing cut short, tells nothing sure
  }
  if (!prune && found > 0) tell_found(found, shown);
}

long tell_stale_pages(bool prune, const StaleKeys& keys) {
  long found = 0;
  const int error = walk_stale_pages(keys, [prune, &found](std::string_view name, const records::Look&) {
    records::tell_check_line("stale", name);
    if (prune) records::refuse_removal_as_a_run_would(name, found);
    ++found;
  });
  if (error == 0) return found;
  errno = error;
  return -1;
}

}  // namespace halvok

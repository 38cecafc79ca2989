#include "conversion/stale.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "conversion/halvok-kx-lines.hpp"
#include "records/bytes/line.hpp"
#include "records/bytes/names.hpp"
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

// The first two lines lie in the look's first bytes (a header line and a title line are far
// shorter than records::kHeadMax); the page end line, whole, ends the file, after them.
bool proves_page(std::string_view name, const records::Look& look) {
  constexpr std::string_view kEnd = records::kLineEnd;
  Field<5> key;
  name.copy(key.data(), key.size());
  const std::string_view head(look.head, look.head_size);
  const std::size_t header_end = head.find(kEnd);
  if (header_end == std::string_view::npos || !is_header_line(head.substr(0, header_end))) return false;
  const std::size_t title_start = header_end + kEnd.size();
  const std::size_t title_end = head.find(kEnd, title_start);
  if (title_end == std::string_view::npos || !is_title_line(head.substr(title_start, title_end - title_start), key)) {
    return false;
  }
  const std::string_view tail(look.tail, look.tail_size);
  if (!tail.ends_with(kEnd)) return false;
  const std::string_view lines = tail.substr(0, tail.size() - kEnd.size());
  const std::size_t last_start = lines.rfind(kEnd);
  if (last_start == std::string_view::npos) return false;
  const std::string_view last = lines.substr(last_start + kEnd.size());
  return is_page_end_line(last) &&
         look.size >= static_cast<std::int64_t>(title_end + kEnd.size() + last.size() + kEnd.size());
}

namespace {

// Walks the folder's stale pages, each proved, calling `each(name, look)` for every one; 0 once
// the listing went through to its end, else the errno of the listing refused or cut short.
template <typename Each>
int walk_stale_pages(bool (*is_key)(const records::Field<5>& key), Each each) {
  records::Listing listing;
  if (!records::begin_listing(listing)) return errno;
  records::Look look;
  std::string_view name;
  while (records::next_name(listing, name)) {
    if (!page_shaped(name)) continue;
    Field<5> key;
    name.copy(key.data(), key.size());
    if (is_key(key) || !records::look_at(name, look) || !proves_page(name, look)) continue;
    each(name, look);
  }
  const int error = errno;
  records::end_listing(listing);
  return error;
}

}  // namespace

void sweep_stale_pages(bool prune, bool (*is_key)(const records::Field<5>& key)) {
  long found = 0;  // stale pages found; with prune, removed
  Shown shown = {};
  const int error = walk_stale_pages(is_key, [prune, &found, &shown](std::string_view name, const records::Look& look) {
    if (!prune) {
      ++found;
      shown.keep(name);
    } else if (records::remove_looked_at(name, look, found)) {
      ++found;
      records::note({"removed ", name});
    }
  });
  if (error != 0) {
    if (prune) records::end_prune({}, error, found);
    return;  // a folder that may not be listed, or a listing cut short, tells nothing sure
  }
  if (!prune && found > 0) tell_found(found, shown);
}

long tell_stale_pages(bool prune, bool (*is_key)(const records::Field<5>& key)) {
  long found = 0;
  const int error = walk_stale_pages(is_key, [prune, &found](std::string_view name, const records::Look&) {
    records::tell_check_line("stale", name);
    if (prune) records::refuse_removal_as_a_run_would(name, found);
    ++found;
  });
  if (error == 0) return found;
  errno = error;
  return -1;
}

}  // namespace halvok

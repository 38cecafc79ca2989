// Stale pages: pages an earlier run wrote for keys the dictionary no longer holds. A file of the
// working folder is a stale page only when each of these holds, every one proved by the run:
// the name itself (never what a link leads to) is a regular file; it is named as a page, five
// bytes then ".htm", a name the program could write; no key of this run names it; it is no file
// this run opened (a page under another name, through letter case or a hard link) and no
// standard stream; and its bytes are a page as the program writes it: a header line of either
// form first, the title line of the key its name begins with next, the page end line last. Only
// a complete run looks for them, once its last file is closed. By default it names them and
// changes nothing; with --prune it removes each, proved right before it goes, and nothing else.
#pragma once

#include <string_view>

#include "records/folder.hpp"
#include "records/bytes/layout.hpp"

namespace halvok {

/// Whether `name` is named as a page: five bytes, then ".htm", a name the record layer opens.
bool page_shaped(std::string_view name);

/// Whether the bytes `look` saw are a page of the key that `name`, page-shaped, begins with.
bool proves_page(std::string_view name, const records::Look& look);

/// Names the working folder's stale pages on standard error, or with `prune` removes each; `is_key` tells the keys.
void sweep_stale_pages(bool prune, bool (*is_key)(const records::Field<5>& key));

/// For a check: tells each stale page on standard output ("stale" in a column of 7, then its name; a quiet check tells
/// none) and returns how many there are, removing nothing, each one with `prune` failing as a run's refused removal
/// would; -1, with errno, when the folder cannot be listed.
long tell_stale_pages(bool prune, bool (*is_key)(const records::Field<5>& key));

}  // namespace halvok

// Stale pages: pages an earlier run wrote for keys the dictionary no longer holds. A file of the
// working folder is a stale page only when each of these holds, every one proved by the run:
// the name itself (never what a link leads to) is a regular file; it is named as a page, five
// bytes then ".htm", a name the program could write; no key of this run names it, and, unless the
// folder is proved to tell letter case apart (records/case_blind.hpp), none that differs from it
// only in letter case (such a name is, or may be, a current page under another spelling, even
// where the system numbers each spelling apart); it is no file this run opened (a page under another name, through
// letter case or a hard link) and no standard stream; and its bytes, read whole, are a page as
// the program writes it for the key its name begins with, every line in its place
// (conversion/page_proof.hpp). Only a complete run looks for them, once its last file is closed.
// By default it names them and changes nothing; with --prune it removes each, its status right
// before the removal still the one its proof saw, and nothing else.
#pragma once

#include <string_view>

#include "records/folder.hpp"
#include "records/bytes/layout.hpp"

namespace halvok {

/// The keys of this run, as the stale pages ask for them.
struct StaleKeys {
  bool (*is_key)(const records::Field<5>& key);        // whether it is, byte for byte, a key of this run
  bool (*folds_to_key)(const records::Field<5>& key);  // whether it is one, letter case ignored
};

/// The name of the file whose other spelling tells how the folder takes letter case: the dictionary.
inline constexpr std::string_view kSpellingWitness = "halvok-kx.txt";

/// Whether `name` is named as a page: five bytes, then ".htm", a name the record layer opens.
bool page_shaped(std::string_view name);

/// Whether the file `name`, page-shaped, is read whole by a look (`look` then holds what it saw) and proves a page
/// of the key that `name` begins with.
bool proves_page(std::string_view name, records::Look& look);

/// Names the working folder's stale pages on standard error, or with `prune` removes each; `keys` tells the keys.
void sweep_stale_pages(bool prune, const StaleKeys& keys);

/// For a check: tells each stale page on standard output ("stale" in a column of 7, then its name; a quiet check tells
/// none) and returns how many there are, removing nothing, each one with `prune` failing as a run's refused removal
/// would; -1, with errno, when the folder cannot be listed.
long tell_stale_pages(bool prune, const StaleKeys& keys);

}  // namespace halvok

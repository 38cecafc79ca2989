// The conversion: reads the dictionary "halvok-kx.txt" into fixed tables, then writes
// one page per key, the index "cindex.html" and a progress line per entry. It looks at no
// failure of a file: every failed open, read, write or cut ends the run inside the record
// layer, with a diagnostic and a failure status. Once the site is complete, it looks for the
// pages of keys gone from the dictionary (stale.hpp), and for the read-me page every page links
// to (notes.hpp). The one failure it sees is a working folder that cannot be listed for the
// stale pages: with --prune it ends the run through the record layer (records::end_prune), in a
// run and in a check alike; without it, nothing is told of stale pages and no status changes.
#pragma once

namespace halvok {

/// How a run goes.
struct Options {
  bool prune = false;  // remove the stale pages once the site is complete
  bool check = false;  // write nothing: tell on standard output which files a run would change
  bool quiet = false;  // write nothing on standard output: no console line of the run, no line of a check
};

constexpr int kCheckChanges = 1;  // a check's status when a run would change a file

/// The main sequence: start the record layer, read the dictionary, write the site (or, checking, compare it), then
/// find the stale pages (with `prune`, remove them); returns the exit status, 0 or kCheckChanges. Ends the run on a
/// missing or short dictionary, on a page name the open refuses (before any file is written or cut), on any file
/// that cannot be opened, read, written or cut, and on a stale page the system refuses to remove. Notes after a
/// complete run change no status.
int run(const Options& options = {});

}  // namespace halvok

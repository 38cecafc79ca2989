// The conversion: reads the dictionary "halvok-kx.txt" into fixed tables, then writes
// one page per key, the index "cindex.html" and a progress line per entry. It never
// looks at a failure: every failed open, read, write or cut ends the run inside the
// record layer, with a diagnostic and a failure status.
#pragma once

namespace halvok {

/// How a run goes.
struct Options {
  bool check = false;  // write nothing: tell on standard output which files a run would change
};

constexpr int kCheckChanges = 1;  // a check's status when a run would change a file

/// The main sequence: start the record layer, read the dictionary, write the site (or, checking, compare it); returns
/// the exit status, 0 or kCheckChanges. Ends the run on a missing or short dictionary, and on any file that cannot be
/// opened, read, written or cut.
int run(const Options& options = {});

}  // namespace halvok

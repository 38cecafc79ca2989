// The conversion: reads the dictionary "halvok-kx.txt" into fixed tables, then writes
// one page per key, the index "cindex.html" and a progress line per entry. It never
// looks at a failure: every failed open, read, write or cut ends the run inside the
// record layer, with a diagnostic and a failure status.
#pragma once

namespace halvok {

/// The main sequence: start the record layer, read the dictionary, write the site; returns the exit status 0.
/// Ends the run on a missing or short dictionary, on a page name the open refuses (before any file is written or
/// cut), and on any file that cannot be opened, written or cut. Notes after a complete run change no status.
int run();

}  // namespace halvok

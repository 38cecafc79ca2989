// What the command line says on the console, through one writer. Invariant: every line the entry
// itself writes to standard error (a refused argument, a folder it cannot enter, a failed answer)
// leaves as the line's UTF-8 bytes and the platform's line end, in one write of the whole line
// where the system takes it whole, through the seam's write, as the record layer writes its
// diagnostics (records/system/retry.hpp). No C library stream carries it: on Windows such a
// stream recodes bytes for a console in its own way, so a name outside ASCII would show otherwise
// than in the layer's diagnostics; a console under code page 65001 shows both alike.
#pragma once

#include <string_view>

namespace entry_console {

/// Writes `text` and the platform's line end to standard error; a failed write is given up, as nothing is left to
/// tell it on.
void say(std::string_view text);

}  // namespace entry_console

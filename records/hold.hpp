// What the program told the layer about its files before opening them: the units whose files
// must be files of their own (records.hpp require_own_file).
#pragma once

namespace records {

/// Whether an open of `unit` must refuse a name reaching a file the run wrote under another name.
bool own_file_required(int unit);

}  // namespace records

// What the run remembers of the files it left. When a unit closes a file it wrote, it remembers
// the size it left the file at, so that opening that file again, on any unit, asks the system
// nothing to know whether it must be cut or whether it is the console. The rule, kept here
// alone: what any unit remembers or knows of a file's size holds until another connection
// begins to write that file; nothing is remembered while another connection that wrote the file
// is still open. A file left once already (the scratch file, written and read back for every
// page) also keeps its handle open when its unit closes it, for the next open of its name; the
// line it was last written with may still be held back on that handle (records/file.hpp). Both
// take the folder's files to be the run's own while it runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/diagnostic.hpp"
#include "records/units.hpp"

namespace records {

/// What is remembered of one file.
struct LeftSize {
  std::int64_t size;  // the size it was left at, -1 when nothing is remembered
  FileId id;          // which file it is
};

/// What some unit remembers of the file `name`.
LeftSize remembered_size(std::string_view name);

/// Unit `number` begins to write its file: every other size known of that file is forgotten.
void forget_sizes(int number);

/// Unit `number` closes the file it wrote, leaving it `size` bytes long.
void remember_size(int number, std::int64_t size);

/// Keeps unit `number`'s handle open for the next open of its name, closing the one kept before;
/// false with `failure` filled when that close fails (the new one is kept all the same).
bool keep_handle(int number, Failure& failure);
/// Gives `file` the kept handle when it is on `name`, at the file's start (a small file known whole
/// is read from what is known); false when there is none.
bool take_kept_handle(std::string_view name, File& file);
/// Closes the kept handle, if any, the write held back on it handed on first; false with
/// `failure` filled when either fails.
bool close_kept_handle(Failure& failure);

}  // namespace records

// What the run remembers of the sizes of the files it left. When a unit closes a file it wrote,
// it remembers the size it left the file at, so that opening that file again, on any unit, asks
// the system nothing to know whether it must be cut or whether it is the console, and so that
// the connection knows the file is left by the run (records/kept_file.hpp). The rule, kept here
// alone: what any unit remembers or knows of a file's size holds until another connection
// begins to write that file; nothing is remembered while another connection that wrote the file
// is still open. It takes the folder's files to be the run's own while it runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/units.hpp"

namespace records {

/// What is remembered of one file.
struct LeftSize {
  std::int64_t size;  // the size it was left at, -1 when nothing is remembered
  FileId id;          // which file it is
};

/// What each unit remembers of the file it last wrote and closed.
struct RememberedSizes {
  struct Entry {
    char name[kNameMax + 1];  // the file, NUL-terminated
    std::size_t name_length;  // bytes of `name`
    LeftSize left;            // its size and identity
  };
  Entry entries[kUnitCount];  // an entry counts only while its unit is in `remembering`
  UnitSet remembering;        // the units that remember a size
};

/// What some unit remembers of the file `name`.
LeftSize remembered_size(std::string_view name);

/// Unit `number` begins to write its file: every other size known of that file is forgotten.
void forget_sizes(int number);

/// Unit `number` closes the file it wrote, leaving it `size` bytes long.
void remember_size(int number, std::int64_t size);

}  // namespace records

#include "records/write_access.hpp"

#include <cerrno>

#include "records/records.hpp"
#include "records/system/retry.hpp"

namespace records {

// Opens the unit's file, opened for reading only, for update at its offset; false when that fails.
bool make_writable(int number) {
  Unit& unit = run_state.units[number];
  if (!unit.named || unit.access != Access::kRead) return false;
  if (!unit.file.reopen(unit.name, OpenMode::kUpdate, unit.file.channel.offset)) return false;
  unit.access = Access::kReadWrite;
  return true;
}

}  // namespace records

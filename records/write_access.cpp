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

// Opens `path` for a check: for reading alone, never waiting on a FIFO and creating nothing; a
// missing file stands as an empty one, the seam's empty handle (`absent`). False with errno when
// the open fails otherwise.
bool open_for_check(File& file, const char* path, bool& absent) {
  absent = false;
  if (!file.open(path, OpenMode::kReadOrEmpty)) return false;
  absent = file.channel.handle == kAbsentFile;
  return true;
}

// Tells on standard output that a run would change the file `name`, as a check does: the verb
// in a column of 7, then the name. The transfer under way, if any, is the diagnostic's again after.
void tell_change(const char* verb, std::string_view name) {
  ++run_state.changes;
  const Transfer under_way = run_state.current;
  char line[8];
  std::size_t size = std::string_view(verb).copy(line, 7);
  while (size < 7) line[size++] = ' ';
  write_formatted(6, {lit({line, size}), lit(name)});
  run_state.current = under_way;
}

void check_only() { run_state.checking = true; }

CheckCounts check_counts() { return {run_state.changes, run_state.files_written}; }

}  // namespace records

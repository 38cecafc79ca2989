#include "records/one_file.hpp"

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/kept_file.hpp"
#include "records/state.hpp"
#include "records/units.hpp"

namespace records {

void refuse_one_file(int number, const char* operation, std::string_view name, const FileId& id,
                     const RunFile& other) {
  // From here on nothing reaches the file through any of its names.
  for (int unit = run_state.named_units.next(0); unit < kUnitCount; unit = run_state.named_units.next(unit + 1)) {
    if (run_state.units[unit].connected_to(id)) run_state.units[unit].file.drop_everything();
  }
  drop_kept_line(id);
  const char* cause = other.wrote ? "the file system takes this name for another that this run wrote: one file for both"
                                  : "the file system takes this name for another that this run opened: one file for both";
  char line[2 * kNameMax + 32];
  std::size_t size = 0;
  for (std::string_view part : {name, std::string_view(" and "), other.shown, std::string_view(" are one file")}) {
    const std::size_t room = sizeof line - size < part.size() ? sizeof line - size : part.size();
    part.copy(line + size, room);
    size += room;
  }
  end_run(describe(failure_unconnected(number, operation, cause, name), {std::string_view(line, size)}), kFailureStatus);
}

}  // namespace records

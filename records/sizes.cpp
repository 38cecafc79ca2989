/*
 * Keeps, in the shared run state, the size and identity of files that units have closed, one entry
 * per unit number. A close records an entry, a lookup by name finds it, and a write through any
 * connection to the same file drops it.
 */
#include "records/sizes.hpp"

#include <cstring>

#include "records/state.hpp"

namespace records {

// Names are compared exactly; a size of -1 means nothing is remembered.
LeftSize remembered_size(std::string_view name) {
  const RememberedSizes& sizes = run_state.sizes;
  for (int number = sizes.remembering.next(0); number < kUnitCount; number = sizes.remembering.next(number + 1)) {
    const RememberedSizes::Entry& entry = sizes.entries[number];
    if (std::string_view(entry.name, entry.name_length) == name) return entry.left;
  }
  return {-1, {0, 0}};
}

void forget_sizes(int number) {
  RememberedSizes& sizes = run_state.sizes;
  const Unit& writer = run_state.units[number];
  if (!writer.named) return;
  for (int other = sizes.remembering.next(0); other < kUnitCount; other = sizes.remembering.next(other + 1)) {
    // Matching by file identity also drops entries recorded under another name of the same file.
    if (sizes.entries[other].left.id == writer.id) sizes.remembering.remove(other);
  }
  for (int other = run_state.named_units.next(0); other < kUnitCount; other = run_state.named_units.next(other + 1)) {
    Unit& unit = run_state.units[other];
    // Other open connections lose their noted end too, while the writer keeps its own.
    if (other != number && unit.connected_to(writer.id)) unit.file.rewrite.end = -1;
  }
}

void remember_size(int number, std::int64_t size) {
  const Unit& closing = run_state.units[number];
  for (int other = run_state.named_units.next(0); other < kUnitCount; other = run_state.named_units.next(other + 1)) {
    const Unit& unit = run_state.units[other];
    // Another connection that has written the file may still change its length, so this size is
    // not recorded.
    if (other != number && unit.connected_to(closing.id) && unit.file.output.wrote) return;
  }
  RememberedSizes::Entry& entry = run_state.sizes.entries[number];
  std::memcpy(entry.name, closing.name, closing.name_length);
  entry.name[closing.name_length] = '\0';
  entry.name_length = closing.name_length;
  // Replaces whatever this unit number remembered before.
  entry.left = {size, closing.id};
  run_state.sizes.remembering.add(number);
}

}  // namespace records

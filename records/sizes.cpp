#include "records/sizes.hpp"

#include <cstring>

namespace records {

namespace {

// What each unit remembers of the file it last wrote and closed.
struct Remembered {
  char name[kNameMax + 1];  // the file, NUL-terminated
  std::size_t name_length;  // bytes of `name`
  LeftSize left;            // its size and identity; size -1 when nothing is remembered
};

Remembered remembered[kUnitCount];

bool is_open_on(const Unit& unit, const FileId& id) { return unit.connected() && unit.named && unit.id == id; }

}  // namespace

LeftSize remembered_size(std::string_view name) {
  for (const Remembered& entry : remembered) {
    if (entry.left.size >= 0 && std::string_view(entry.name, entry.name_length) == name) return entry.left;
  }
  return {-1, {0, 0}};
}

void forget_sizes(int number) {
  const Unit& writer = units[number];
  if (!writer.named) return;
  for (int other = 0; other < kUnitCount; ++other) {
    if (remembered[other].left.size >= 0 && remembered[other].left.id == writer.id) remembered[other].left.size = -1;
    Unit& unit = units[other];
    if (other != number && is_open_on(unit, writer.id)) unit.file.end = -1;
  }
}

void remember_size(int number, std::int64_t size) {
  const Unit& closing = units[number];
  for (int other = 0; other < kUnitCount; ++other) {
    if (other != number && is_open_on(units[other], closing.id) && units[other].file.wrote) return;
  }
  Remembered& entry = remembered[number];
  std::memcpy(entry.name, closing.name, closing.name_length);
  entry.name[closing.name_length] = '\0';
  entry.name_length = closing.name_length;
  entry.left = {size, closing.id};
}

}  // namespace records

#include "records/sizes.hpp"

#include <cerrno>
#include <cstring>

#include "records/diagnostic.hpp"
#include "records/os.hpp"
#include "records/retry.hpp"

namespace records {

namespace {

// What each unit remembers of the file it last wrote and closed.
struct Remembered {
  char name[kNameMax + 1];  // the file, NUL-terminated
  std::size_t name_length;  // bytes of `name`
  LeftSize left;            // its size and identity
};

Remembered remembered[kUnitCount];  // an entry counts only while its unit is in `remembering`
UnitSet remembering;                // the units that remember a size

// A handle kept open after its unit closed a file this run had already written and left once
// (in practice the scratch file, written by one unit and read back by another for every page),
// so that the next open of that name asks the system at most to go back to the file's start. Like
// the remembered sizes, it trusts that nothing but this run changes the files of its folder.
struct Kept {
  int handle = -1;            // the open handle, -1 for none
  int unit = 0;               // the unit that closed it, for a diagnostic
  char name[kNameMax + 1];    // the file's name
  std::size_t name_length;    // bytes of `name`
  char content[kKnownMax];    // the whole file, when the handle knew it; the handle stands at its end
  std::size_t content_size;   // bytes of `content`, 0 when not known
};
Kept kept;

}  // namespace

LeftSize remembered_size(std::string_view name) {
  for (int number = remembering.next(0); number < kUnitCount; number = remembering.next(number + 1)) {
    const Remembered& entry = remembered[number];
    if (std::string_view(entry.name, entry.name_length) == name) return entry.left;
  }
  return {-1, {0, 0}};
}

void forget_sizes(int number) {
  const Unit& writer = units[number];
  if (!writer.named) return;
  for (int other = remembering.next(0); other < kUnitCount; other = remembering.next(other + 1)) {
    if (remembered[other].left.id == writer.id) remembering.remove(other);
  }
  for (int other = named_units.next(0); other < kUnitCount; other = named_units.next(other + 1)) {
    Unit& unit = units[other];
    if (other != number && unit.connected_to(writer.id)) unit.file.end = -1;
  }
}

void remember_size(int number, std::int64_t size) {
  const Unit& closing = units[number];
  for (int other = named_units.next(0); other < kUnitCount; other = named_units.next(other + 1)) {
    if (other != number && units[other].connected_to(closing.id) && units[other].file.wrote) return;
  }
  Remembered& entry = remembered[number];
  std::memcpy(entry.name, closing.name, closing.name_length);
  entry.name[closing.name_length] = '\0';
  entry.name_length = closing.name_length;
  entry.left = {size, closing.id};
  remembering.add(number);
}

bool close_kept_handle(Failure& failure) {
  if (kept.handle < 0) return true;
  const int handle = kept.handle;
  kept.handle = -1;
  const int writer = held_write.handle == handle ? held_write.unit : kept.unit;
  const std::string_view name = {kept.name, kept.name_length};
  const int caught = catch_up(handle);
  const int closed = close_file(handle) == 0 ? 0 : errno;
  // A write held back that fails is told as the failure of the unit that wrote it; a failed
  // close, of the unit that closed the file last.
  const int unit = caught != 0 ? writer : kept.unit;
  if (caught == kCutFailed) {
    failure = failure_unconnected(unit, "endfile", "truncation failed in endfile", name);
  } else if (caught != 0 || closed != 0) {
    failure = failure_unconnected(unit, "close", os.message(caught != 0 ? caught : closed), name);
  } else {
    return true;
  }
  return false;
}

bool keep_handle(int number, Failure& failure) {
  const bool closed = close_kept_handle(failure);
  const Unit& unit = units[number];
  const std::string_view content = unit.file.whole_content();
  content.copy(kept.content, content.size());
  kept.content_size = content.size();
  kept.handle = units[number].file.release();
  kept.unit = number;
  std::memcpy(kept.name, unit.name, unit.name_length);
  kept.name_length = unit.name_length;
  return closed;
}

bool take_kept_handle(std::string_view name, File& file) {
  if (kept.handle < 0 || std::string_view(kept.name, kept.name_length) != name) return false;
  const int handle = kept.handle;
  kept.handle = -1;
  // A file known whole is read from what is known, and written from its start by position: the
  // system is asked nothing. Else the handle goes back to the start now.
  if (kept.content_size > 0) {
    file.adopt(handle);
    if (file.preload({kept.content, kept.content_size})) return true;
    file.release();
  }
  if (os.seek(handle, 0, SeekFrom::kStart) < 0) {
    close_file(handle);
    return false;
  }
  file.adopt(handle);
  return true;
}

}  // namespace records

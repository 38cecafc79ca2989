// A unit of the table (records/state.hpp holds the table): what it is connected to.
// records/connect.cpp connects it, records/transfer.cpp transfers, records/close.cpp disconnects;
// the kept file (records/kept_file.cpp) holds back its small writes and takes or gives its
// handle; the remembered sizes (records/sizes.cpp) forget the file end other units know of a
// file one of them begins to write; the diagnostic and the way out only read it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/bytes/file.hpp"
#include "records/records.hpp"

namespace records {

enum class Access : unsigned char { kRead, kWrite, kReadWrite };

struct Unit {
  File file;                 // the connection's buffered file; its handle is -1 when unconnected
  bool named;                // connected to a named file, not to a console stream
  char name[kNameMax + 1];   // the file's name, NUL-terminated
  std::size_t name_length;   // bytes of `name`
  Access access;             // what the file was opened for
  int other_error;           // for a file opened for one direction only, the errno the open for the other gave
  bool writing;              // the last transfer was a write
  const char* write_start;   // the operation that began the writing, for a refused change of the file
  bool at_eof;               // a read met the end of the file; every later read fails
  long lines;                // lines transferred since connected, for the diagnostic
  Content content;           // what the file must hold, for the end-of-file diagnostic; `holds` empty when untold
  bool created;              // the file did not exist before this connection opened it
  bool absent;               // a check found no file of its name: it stands as an empty one (kAbsentFile)
  FileId id;                 // which file a named connection is
  FileKind kind;             // what a named connection's file is

  std::string_view name_view() const { return named ? std::string_view(name, name_length) : std::string_view(); }
  bool connected() const { return file.connected(); }
  /// Whether the unit is connected to the named file `other`.
  bool connected_to(const FileId& other) const { return connected() && named && id == other; }
};

/// A set of unit numbers, so that a loop over the few units that matter skips the rest.
struct UnitSet {
  std::uint64_t bits[2] = {0, 0};  // bit n % 64 of word n / 64 set: unit n is in the set

  void add(int number) { bits[number >> 6] |= std::uint64_t{1} << (number & 63); }
  void remove(int number) { bits[number >> 6] &= ~(std::uint64_t{1} << (number & 63)); }
  bool has(int number) const { return (bits[number >> 6] >> (number & 63) & 1) != 0; }
  /// The first unit of the set from `from` on; kUnitCount when there is none.
  int next(int from) const {
    if (from < 64) {
      // The run's files are on units below 64: the first word answers.
      const std::uint64_t left = bits[0] & (~std::uint64_t{0} << from);
      if (left != 0) return std::countr_zero(left);
      if (bits[1] == 0) return kUnitCount;  // and units above 63 are seldom used: the search ends here
      from = 64;
    }
    if (from >= 128) return kUnitCount;
    const std::uint64_t left = bits[1] & (~std::uint64_t{0} << (from - 64));
    return left != 0 ? 64 + std::countr_zero(left) : kUnitCount;
  }
};

/// Closes every unit once, files before the console, reporting each failure; false when any failed.
bool close_every_unit();

}  // namespace records

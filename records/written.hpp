// Which files the run has written, and under which name, and which units may not reach them
// under another: plain code, no file touched. A name that reaches a file the run wrote under
// another name (letter case, a short name, a link the file system follows) would put two
// files' lines into one.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/records.hpp"

namespace records {

constexpr int kWrittenMax = 1 << 15;  // files one run may write, each under one name: 26404 pages and more

/// The table of the files written: an open-addressed table of 64-bit hashes of each file's
/// identity and of the name it was written under, so two files or two names are told apart but
/// for one chance in 2^64. Its 1 MiB of slots is zeroed static storage, which the system backs
/// only where slots are used; the state points to it from the first file noted.
struct WrittenFiles {
  struct Slot {
    std::uint64_t file;       // which file it is, hashed; 0 for an empty slot
    std::uint64_t name_hash;  // the name it was written under
  };
  Slot* slots = nullptr;        // 2 * kWrittenMax slots, null until the first file is noted
  int count = 0;                // slots used
  bool own_file[kUnitCount];    // the unit's files may not be files the run wrote under other names
};

/// Notes that the run writes the file `device`/`inode` under `name`; false when kWrittenMax other files are noted.
bool note_written(std::string_view name, std::uint64_t device, std::uint64_t inode);

/// Whether and how the run wrote a file.
enum class WrittenAs : unsigned char {
  kNot,           // the run has not written it
  kThisName,      // the run wrote it under the name asked about
  kAnotherName,   // the run wrote it under another name
};

/// Whether the run wrote the file `device`/`inode`, and whether under `name`.
WrittenAs written_as(std::string_view name, std::uint64_t device, std::uint64_t inode);

/// Empties the table, for a run that begins again.
void forget_written();

/// Whether an open of `unit` must refuse a name reaching a file the run wrote under another name
/// (records.hpp require_own_file).
bool own_file_required(int unit);

}  // namespace records

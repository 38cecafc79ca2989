// The files of the run: every named file a unit opened, read or written, under the name it was
// first opened by, and whether the run wrote it: plain code, no file touched. A name that
// reaches one of them under another name (letter case, a short name, a link the file system
// follows) would put two files' lines into one, or a page's lines into the dictionary.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/system/os.hpp"

namespace records {

constexpr int kWrittenMax = 1 << 15;  // files one run may open, each under one name: 26404 pages and more

/// The table of the run's files: 64-bit hashes of each file's identity and of the name it was
/// first opened by, so two files or two names are told apart but for one chance in 2^64, with
/// that name's first bytes for a diagnostic. The entries fill a dense array in the order files
/// are noted, from its second on (kWrittenMax + 1 of 40 bytes, the first always empty); the
/// slots probed are an open-addressed index of 2 * kWrittenMax two-byte places in it (128 KiB,
/// 0 for an empty slot). Both are zeroed static storage in records/written.cpp, which the
/// system backs only where touched: the index's 32 pages at most, and the entries' pages that
/// the files noted fill. The state keeps their count.
struct WrittenFiles {
  static constexpr std::size_t kShown = 22;  // bytes of a name kept for a diagnostic
  struct Entry {
    std::uint64_t file;       // which file it is, hashed; 0 for an empty entry
    std::uint64_t name_hash;  // the name it was first opened by
    char shown[kShown];       // that name's first bytes, NUL-padded
    bool long_name;           // the name is longer than `shown`
    bool wrote;               // the run wrote the file
  };
  int count = 0;  // entries filled
};

/// How the run knows a file.
enum class WrittenAs : unsigned char {
  kNot,           // the run has not opened it
  kThisName,      // the run opened it under the name asked about
  kAnotherName,   // the run opened it under another name
};

/// What the table tells of one file.
struct RunFile {
  WrittenAs as;            // whether and under which name the run opened it
  bool wrote;              // the run wrote it
  std::string_view shown;  // the name it was first opened by (its first bytes, "..." after them when longer)
};

/// One look into the table for an open: the entry of the file, its slot and the hash of the name (records/written.cpp).
struct FileLook {
  RunFile file;                       // what run_file() tells, but `shown`, empty until shown_name()
  WrittenFiles::Entry* entry;         // the file's entry, or the first, empty one when the run has not opened it
  std::uint16_t* slot;                // the file's index slot, or the empty one note_looked_file() fills; null: no probe
  std::uint64_t file_hash;            // the file's identity, hashed
  std::uint64_t name_hash;            // the name looked up, hashed
};

/// What run_file() tells of the file `id` asked for under `name`, in one probe; `shown` left empty.
FileLook look_up_file(std::string_view name, const FileId& id);
/// look_up_file() for `name` that the run first opened the file `id` by, as the kept handle's was: the name is
/// hashed only when the file is not in the table.
FileLook look_up_file_by_first_name(std::string_view name, const FileId& id);
/// The name the looked-up file was first opened by, as run_file() shows it; lasts until the next call.
std::string_view shown_name(const FileLook& look);
/// note_file() for the file just looked up, in the slot the look found: no other file may be noted in between.
bool note_looked_file(const FileLook& look, std::string_view name);

/// Notes that the run opens the file `id` under `name`; false when kWrittenMax other files are noted.
bool note_file(std::string_view name, const FileId& id);
/// Notes that the run writes the file `id`, noted before; true the first time.
bool note_written(const FileId& id);
/// What the run knows of the file `id` asked for under `name`; `shown` lasts until the next call.
RunFile run_file(std::string_view name, const FileId& id);
/// Empties the table, for a run that begins again.
void forget_written();

}  // namespace records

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

/// Whether an open of `unit` must refuse a name reaching a file the run wrote under another name
/// (records.hpp require_own_file).
bool own_file_required(int unit);

}  // namespace records

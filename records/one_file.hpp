// One file, one name: no file is reached by two of the names a run reads or writes (the
// dictionary, the index, the scratch file, each page). Two such names on one file (a hard link,
// a symbolic link, letter case or a short name the file system ignores) would put one file's
// lines into another's, or a page's into the dictionary.
// Invariant: no byte, no cut and no held line reaches a file through a second name of the run,
// and no file is created through a link to another name of the run.
// Where the folder's listing shows two names of the run on one file, or a link that leads to no
// file yet (through at most kLinkStepsMax links) to another name of the run in this folder, the
// run ends before it writes, cuts or creates any file (refuse_names_of_one_file, once every name
// is claimed). A folder that may not be listed is asked name by name instead, in the order the
// names were noted. Where that cannot tell (a listing with no file numbers, a name only the file
// system takes for another), the open of the later name ends the run before a byte goes to it
// (refuse_one_file), and from then on the way out writes, cuts and hands on nothing through any
// connection to that file: a unit's or the kept handle's. Either way the diagnostic is the one
// that open gives, in a run and in a check alike. All of it trusts that nothing but this run
// changes the folder while it runs.
#pragma once

#include <string_view>

#include "records/system/os.hpp"
#include "records/written.hpp"

namespace records {

/// Notes that unit `unit` opens `name` (trailing blanks removed), after the names noted before: the run writes it when
/// `writes`, else reads it. A name noted twice keeps its first place; a name of more than kShortNameMax bytes is left
/// to its open. Never fails.
void note_run_name(int unit, std::string_view name, bool writes);

/// Ends the run, as the open of unit `number` on `name` (operation `operation`) does, when `name` reaches the file
/// `id` that the run opened under another name (`other`); every connection to that file is dropped first.
[[noreturn]] void refuse_one_file(int number, const char* operation, std::string_view name, const FileId& id,
                                  const RunFile& other);

/// Forgets every name noted, for a run that begins again.
void forget_run_names();

/// Bytes of the longest name the listing looks for; every name of this program is far shorter.
constexpr std::size_t kShortNameMax = 31;

}  // namespace records

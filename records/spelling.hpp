// A file the run writes bears the name the run gives it, letter case included. Invariant: once a
// unit is connected by name to a file of the working folder that the run may write, in a folder
// proved to ignore letter case (records/case_blind.hpp), the folder names that file by the unit's
// name, byte for byte: a file an earlier run left under another spelling (ABCDE.htm, for a key
// that is abcde now) is renamed to the unit's name before the unit opens it, the name alone (its
// bytes and its time stay); in a check the rename is told instead ("rename" in the column of 7, a
// change counted) and the file compared no more. A web server that tells case apart then finds
// every page under the name its link gives. The spellings are found from one listing of the folder
// a run, taken at the first file the run may write, and kept as a table of the short names (up to
// kSpelledMax bytes: every name the run writes) by their ASCII-folded hash; a folder that tells
// case apart, or whose way the system does not tell, is never listed for it, and costs the one
// lookup a run of records/case_blind.hpp, at the dictionary's open. A file the run only reads
// (told what it must hold: the dictionary) keeps its name. A file under the name a rename of
// letter case passes through (records/system/os.hpp, kRenamingPrefix), where a run killed
// between its two steps left it, counts as spelled otherwise: it is renamed to the unit's name,
// unless a file bears that name already.
#pragma once

#include <string_view>

namespace records {

constexpr int kSpelledMax = 15;  // bytes of the longest name whose spelling is kept

/// Before unit `number` opens `name`: renames a file the folder spells otherwise to `name`, or in a check finds that a
/// run would, which the caller tells once the unit is connected (true); ends the run when the system refuses the
/// rename. A unit told what its file must hold (the dictionary) renames nothing: from its name the folder's way with
/// letter case is found.
bool give_spelling(int number, std::string_view name);

/// Forgets the folder's spellings, as a run begins again from nothing; for tests.
void forget_spellings();

}  // namespace records

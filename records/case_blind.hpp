// Whether the working folder tells names apart by letter case. Invariant: the question is asked
// of the system at most once a run (one lookup of another spelling, plus one listing only where
// that spelling reaches a file), and the answer holds for the rest of the run, for every rule that
// asks it: the spelling a file the run writes is given (records/spelling.hpp) and the stale pages'
// letter case (conversion/stale.hpp). Each rule acts only on an answer that was proved: a file is
// renamed only where the folder is known to ignore case, and a name that differs from a key's
// page only in case is stale only where the folder is known to tell case apart; what cannot be
// told is neither. The answer is found from a file of the run there (the dictionary), by looking
// up its name with every ASCII letter's case turned: the system's "no such file" proves that the
// folder tells them apart (one lookup, all a folder of ext4 or tmpfs costs); a file there, the
// folder's listing tells whether two files bear the two spellings (the folder tells them apart)
// or one file bears one spelling at most (the folder ignores case: Windows, macOS, exFAT, FAT, a
// casefolded folder). A name without a letter, another refusal of the lookup, or a listing
// refused or cut short tells nothing.
#pragma once

#include <string_view>

namespace records {

/// How the working folder takes letter case, as far as the system proved it.
enum class LetterCase : unsigned char {
  kToldApart,  // two spellings of a name are two names
  kIgnored,    // two spellings of a name are one file
  kUntold,     // the system did not tell
};

/// How the working folder takes letter case, found from `opened`, the name of a file there (the dictionary: a run
/// whose dictionary is missing ends at its open, before the answer counts); only the first call of a run asks the
/// system, and its name serves for the run.
LetterCase folder_letter_case(std::string_view opened);

/// Whether the folder is proved to tell names apart by letter case (folder_letter_case()).
inline bool folder_tells_case_apart(std::string_view opened) {
  return folder_letter_case(opened) == LetterCase::kToldApart;
}

/// Whether the folder is proved to take two spellings of a name for one file (folder_letter_case()).
inline bool folder_ignores_case(std::string_view opened) { return folder_letter_case(opened) == LetterCase::kIgnored; }

/// Forgets the answer, as a run begins again from nothing; for tests.
void forget_case_blind();

}  // namespace records

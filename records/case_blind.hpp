// Whether the working folder tells names apart by letter case. Invariant: the answer is found
// once a run, from a file of the run there (the dictionary, as the run opens it), and holds for the rest of the run; what cannot
// be told counts as telling apart, so nothing is done on a guess. It is found by looking up the
// file's name in the other letter case (every ASCII letter flipped): when no file has that
// spelling, the folder tells them apart (one lookup, all a folder of ext4 or tmpfs costs); when
// one has, the folder's listing tells whether two files bear the two spellings (the folder tells
// them apart) or one file bears one of them at most (the folder ignores case: Windows, macOS,
// exFAT, FAT, a casefolded folder). A name without a letter, or a listing refused, tells nothing.
#pragma once

#include <string_view>

namespace records {

/// Whether the working folder tells names apart by letter case, found from `opened`, the name of a file there (the
/// first call's name serves; a name that reaches no file tells nothing: apart).
bool folder_tells_case_apart(std::string_view opened);

/// Forgets the answer, as a run begins again from nothing; for tests.
void forget_case_blind();

}  // namespace records

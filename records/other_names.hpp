// The names of the working folder that are no name of the run, from the run's one listing. The
// listing that proves no two names of the run are one file (records/one_file.hpp), made once every
// name is claimed and before any file is written, keeps each other name it meets, so that the look
// for stale pages after the writing walks those names and lists the folder no second time.
// Invariant: a walk gives every name that listing gave, in its order, that is no name of the run and
// that the listing did not call something other than a regular file (what next_name() gives). Where
// that listing was not made, was cut short by an error, or met more other names than the store holds,
// nothing is kept and a walk lists the folder anew, as next_name() does. Like records/one_file.hpp, it
// trusts that nothing but this run changes the folder while it runs: a name another program puts there
// meanwhile is seen by the next run, and one it removes is found gone by the look that reads it.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/folder.hpp"
#include "records/system/os.hpp"

namespace records {

/// Forgets the names kept: before the listing that keeps them, and for a run that begins again.
void begin_keeping_other_names();
/// Keeps `entry`, a name of the listing that is no name of the run; never fails (past the store, all is given up).
void keep_other_name(const FolderName& entry);
/// The listing went through to its end: the names kept are all its other names, for every walk after.
void end_keeping_other_names();

/// A walk over the folder's other names: those kept, else a listing made for it.
struct OtherNames {
  int next;         // the place of the next name kept, -1 when the walk lists the folder
  Listing listing;  // that listing
};

/// Begins a walk; false, with errno, when the listing it must make is refused.
bool begin_other_names(OtherNames& walk);
/// The next name, as next_name() gives it: false after the last (errno 0) or with errno. Acts on a signal first.
bool next_other_name(OtherNames& walk, std::string_view& name);
/// Ends the walk.
void end_other_names(OtherNames& walk);

}  // namespace records

// The folder held for one run, and the names the standard streams have in it.
//
// While a run is under way in a folder, no other run begins there: none of this computer, of
// another session or another computer on a shared folder, of the Linux build or of the Windows
// build, wherever the system can tell. A run refused writes nothing, having opened no file, and
// ends with status 2, "another run holds this folder". Held twice, both taken before the run
// opens any file and both released by the system when the process ends, however it ends
// (nothing is left in the folder):
//  - the folder itself: a flock of it on Linux (a name of the folder where it may not be
//    listed), which tells the holder's process; a mutex named by the folder's volume and
//    number on Windows. Seen on this computer only (under Wine: in one wineserver). A run holds
//    it alone, a check shares it with other checks: checks do not refuse each other, a run and
//    a check do.
//  - the file the run reads first (the dictionary): a lock on its byte kHoldByte, far past its
//    data, through a handle of the hold's own that the run keeps open and never closes, so
//    the run's own opening and closing of the file leave it in place; kept by the file system,
//    so met across sessions, across Wine prefixes and the Linux build, and across computers
//    where the file system passes locks on. Exclusive in a run; shared in a check (which only
//    reads) and where the run may only read the file, so it refuses and is refused by a run
//    that may write the file, not by another that only reads it. Not held where the file is
//    missing (the run then makes it empty and stops), is a link or has other names (it may be
//    another folder's too), or is on a file system that keeps no locks. Only a lock on that byte
//    alone is another run's: another program's lock over more of the file (a backup tool's) is
//    let be when it only reads (the byte is held shared then) and named as that program's when
//    it may write, refusing the run.
#include <cerrno>

#include "records/bytes/ascii.hpp"
#include "records/check.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/system/os.hpp"
#include "records/records.hpp"
#include "records/state.hpp"

namespace records {

namespace {

// The names a standard stream that is a regular file has in the working folder.
void find_names(int handle, const StreamId& stream, StreamNames& names) {
  names.size = 0;
  if (!stream.known || !stream.regular) return;
  const int used = os.names_of(handle, names.bytes, sizeof names.bytes);
  if (used > 0) names.size = static_cast<std::size_t>(used);
}

}  // namespace

bool StreamNames::has(std::string_view name) const {
  for (std::size_t at = 0; at < size;) {
    const std::string_view one(bytes + at);
#ifdef _WIN32
    if (same_ignoring_ascii_case(one, name)) return true;  // Windows matches names so
#else
    if (one == name) return true;
#endif
    at += one.size() + 1;
  }
  return false;
}

void hold_folder(const char* first_file) {
  long holder = 0;
  if (os.hold_folder(checking(), &holder) != 0) end_run(describe_unheld_folder(errno, holder), kFailureStatus);
  const int locked = os.hold_file(first_file, checking(), &holder);
  if (locked < 0) end_run(describe_unheld_folder(errno, 0), kFailureStatus);
  if (locked == kHeldByAnotherProgram) end_run(describe_locked_first_file(first_file, holder), kFailureStatus);
  // A standard stream that is a file of the folder may be a file the run writes: claim() finds it
  // before the first console line.
  find_names(kStandardOutput, run_state.standard_output, run_state.output_names);
  find_names(kStandardError, run_state.standard_error, run_state.error_names);
}

}  // namespace records

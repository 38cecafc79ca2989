// The folder held for one run: no second run may write in it until this one has ended; and the
// names the standard streams have in it.
#include <cerrno>

#include "records/ascii.hpp"
#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/os.hpp"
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

void hold_folder() {
  long holder = 0;
  if (os.hold_folder(&holder) != 0) end_run(describe_unheld_folder(errno, holder), kFailureStatus);
  // A standard stream that is a file of the folder may be a file the run writes: claim() finds it
  // before the first console line.
  find_names(kStandardOutput, run.standard_output, run.output_names);
  find_names(kStandardError, run.standard_error, run.error_names);
}

}  // namespace records

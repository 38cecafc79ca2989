/*
 * Keeps a flag per standard stream, set by the first wait that fails and read by every later one.
 */
#include "records/system/patience.hpp"

#include "records/system/os.hpp"
#include "records/system/retry.hpp"
#include "records/system/signals.hpp"

namespace records {

namespace {

bool standard_given_up[kStandardError + 1];  // each standard stream's handle: it took nothing within its wait

// Guards the array index: any other handle has no flag and gets the full wait each time.
bool standard(int handle) { return handle >= kStandardInput && handle <= kStandardError; }

}  // namespace

bool wait_patiently(int handle) {
  const bool known = standard(handle);
  // Success here leaves the flag set, so later calls still only poll.
  if (known && standard_given_up[handle]) return wait_writable(handle, 0);
  if (wait_writable(handle, kConsoleWaitMs)) return true;
  if (known) standard_given_up[handle] = true;
  return false;
}

bool given_up(int handle) { return standard(handle) && standard_given_up[handle]; }

void forget_given_up() {
  for (bool& stream : standard_given_up) stream = false;
}

}  // namespace records

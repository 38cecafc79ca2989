// The folder held for one run: no second run may write in it until this one has ended.
#include <cerrno>

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/os.hpp"
#include "records/records.hpp"

namespace records {

void hold_folder() {
  long holder = 0;
  if (os.hold_folder(&holder) == 0) return;
  end_run(describe_unheld_folder(errno, holder), kFailureStatus);
}

}  // namespace records

// The folder held for one run, and the refusals the program finds before an open.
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

void refuse_open(int number, std::string_view name, const char* cause, std::initializer_list<std::string_view> more) {
  end_run(describe(failure_unconnected(number, "open", cause, name), more), kFailureStatus);
}

}  // namespace records

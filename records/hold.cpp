// The folder held for one run, the refusals the program finds before an open, and the units
// whose files must be files of their own.
#include "records/hold.hpp"

#include <cerrno>

#include "records/diagnostic.hpp"
#include "records/ending.hpp"
#include "records/os.hpp"
#include "records/records.hpp"

namespace records {

namespace {
bool own_file[kUnitCount];  // the unit's files may not be files the run wrote under other names
}  // namespace

void hold_folder() {
  long holder = 0;
  if (os.hold_folder(&holder) == 0) return;
  end_run(describe_unheld_folder(errno, holder), kFailureStatus);
}

void refuse_open(int number, std::string_view name, const char* cause, std::initializer_list<std::string_view> more) {
  end_run(describe(failure_unconnected(number, "open", cause, name), more), kFailureStatus);
}

void require_own_file(int number) {
  if (number >= 0 && number < kUnitCount) own_file[number] = true;
}

bool own_file_required(int number) { return number >= 0 && number < kUnitCount && own_file[number]; }

}  // namespace records

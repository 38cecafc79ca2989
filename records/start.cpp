// The run's beginning: the standard streams reserved and connected to units 0, 5 and 6, the way
// out prepared; and, for tests, a beginning again from nothing.
#include "records/records.hpp"

#include <cstdlib>
#include <new>

#include "records/check.hpp"
#include "records/connection.hpp"
#include "records/ending.hpp"
#include "records/one_file.hpp"
#include "records/other_names.hpp"
#include "records/spelling.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/system/patience.hpp"
#include "records/terminal_line.hpp"
#include "records/units.hpp"
#include "records/written.hpp"

namespace records {

RunState run_state;

namespace {

// A standard output that was closed (`closed_output`) takes no byte: its first line fails at
// once, before any file of the run is written. Standard output shows on the terminal standard
// error is on when both are that one terminal, the same file.
void connect_standard_streams(bool closed_output) {
  connect_console(0, kStandardError, Access::kWrite, true);
  connect_console(5, kStandardInput, Access::kRead, false);
  connect_console(6, kStandardOutput, Access::kWrite, closed_output);
  const StreamId& out = run_state.standard_output;
  run_state.units[0].file.output.on_error_terminal = error_on_terminal();
  run_state.units[6].file.output.on_error_terminal =
      error_on_terminal() && out.known && out.terminal && out.id == run_state.standard_error.id;
}

}  // namespace

void start() {
  if (run_state.started) return;
  run_state.started = true;
  const int reserved = os.reserve_standard_handles();
  prepare_way_out();
  run_state.closed_output = (reserved & (1 << kStandardOutput)) != 0;
  connect_standard_streams(run_state.closed_output);
}

void begin_again() {
  close_every_unit();
  for (Unit& unit : run_state.units) {
    std::free(unit.file.reader.in.data);
    std::free(unit.file.output.bytes.data);
  }
  forget_written();
  forget_run_names();
  begin_keeping_other_names();
  forget_check();
  forget_given_up();
  forget_spellings();
  const bool closed_output = run_state.closed_output;  // the process's standard output, as it began
  run_state.~RunState();
  new (&run_state) RunState();
  run_state.started = true;
  run_state.closed_output = closed_output;
  connect_standard_streams(closed_output);
}

}  // namespace records

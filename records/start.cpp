// The run's beginning: the standard streams reserved and connected to units 0, 5 and 6, the way
// out prepared; and, for tests, a beginning again from nothing.
#include "records/records.hpp"

#include <cstdlib>
#include <new>

#include "records/connection.hpp"
#include "records/ending.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/terminal_line.hpp"
#include "records/units.hpp"
#include "records/written.hpp"

namespace records {

RunState run;

namespace {

// A standard output that was closed (`closed_output`) takes no byte: its first line fails at
// once, before any file of the run is written. Standard output shows on the terminal standard
// error is on when both are that one terminal, the same file.
void connect_standard_streams(bool closed_output) {
  connect_console(0, kStandardError, Access::kWrite, true);
  connect_console(5, kStandardInput, Access::kRead, false);
  connect_console(6, kStandardOutput, Access::kWrite, closed_output);
  const StreamId& out = run.standard_output;
  run.units[0].file.output.on_error_terminal = error_on_terminal();
  run.units[6].file.output.on_error_terminal =
      error_on_terminal() && out.known && out.terminal && out.id == run.standard_error.id;
}

bool closed_output = false;  // standard output was closed when the run began

}  // namespace

void start() {
  if (run.started) return;
  run.started = true;
  const int reserved = os.reserve_standard_handles();
  prepare_way_out();
  closed_output = (reserved & (1 << kStandardOutput)) != 0;
  connect_standard_streams(closed_output);
}

void begin_again() {
  close_every_unit();
  for (Unit& unit : run.units) {
    std::free(unit.file.reader.in.data);
    std::free(unit.file.output.bytes.data);
  }
  forget_written();
  run.~RunState();
  new (&run) RunState();
  run.started = true;
  connect_standard_streams(closed_output);
}

}  // namespace records

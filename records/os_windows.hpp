// What the Windows build of the seam adds to records/os.hpp.
#pragma once

namespace records {

/// Acts on a console control event (CTRL_C_EVENT to CTRL_SHUTDOWN_EVENT) as when the system
/// delivers it, on the calling thread, which must not be the program's own: a test's way to send
/// the events no other process can (closing the console window, logging off). Returns the
/// handler's answer to the system: nonzero when the event was taken.
int deliver_console_event(unsigned long event);

}  // namespace records

// What the Windows build of the seam adds to records/system/os.hpp.
#pragma once

namespace records {

/// Acts on a console control event (CTRL_C_EVENT to CTRL_SHUTDOWN_EVENT) as when the system
/// delivers it, on the calling thread, which must not be the program's own: a test's way to send
/// the events no other process can (closing the console window, logging off). Returns the
/// handler's answer to the system: nonzero when the event was taken.
int deliver_console_event(unsigned long event);

/// Notes whether the console is the program's own: no other process is on it and standard input and output are it,
/// as when a double click started the program. Call once, first.
void note_own_console();

/// On a console of the program's own, unless a console event asked the run to stop, asks for a key press and waits
/// for one, at most a minute, so its window stays open to be read; else nothing. Waits once; process.exit calls it.
void wait_on_own_console();

}  // namespace records

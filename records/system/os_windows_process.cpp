// The seam's process calls on Windows: console control events and the C library's SIGFPE and
// SIGABRT as the layer's signals, the end of the process, and the console window of the
// program's own, which waits for a key press at the end.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "records/system/os.hpp"
#include "records/system/os_windows.hpp"
#include "records/system/os_windows_shared.hpp"

namespace records {

using win32::fail_with_last_error;

namespace {

constexpr DWORD kKeyWaitMs = 60000;  // how long a console window of the program's own waits for a key

// ---- signals: console control events, and the C library's SIGFPE and SIGABRT ----

SignalHandler handlers[kSignalCount] = {};  // the layer's handler of each
HANDLE main_thread = nullptr;               // the thread that catches the signals, the program's own
SRWLOCK one_event = SRWLOCK_INIT;           // console events are acted on one at a time
bool console_handler_set = false;           // on_console_event is installed

// A console event runs on a thread of its own. The program's thread is held still while the
// layer's handler runs, as a POSIX signal holds it, so the handler sees what a signal handler
// would: the handler ends the process when that thread sits in a console write that may never
// return, else it records the event for that thread to act on at its next line boundary.
void stop_waiting();

BOOL WINAPI on_console_event(DWORD event) {
  Signal signal;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: signal = Signal::kInterrupt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = Signal::kTerminate; break;
    default: return FALSE;
  }
  SignalHandler handler = handlers[static_cast<int>(signal)];
  if (handler == nullptr) return FALSE;
  stop_waiting();
  AcquireSRWLockExclusive(&one_event);
  const bool held = main_thread != nullptr && SuspendThread(main_thread) != static_cast<DWORD>(-1);
  handler(signal, true, false);
  if (held) ResumeThread(main_thread);
  ReleaseSRWLockExclusive(&one_event);
  // Once this returns, the system ends the process of a closed console at once, before the
  // files are cut: wait for the program's thread to end it (the system allows some seconds).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

extern "C" void on_runtime_signal(int number) {
  const Signal signal = number == SIGFPE ? Signal::kFloatingPoint : Signal::kAbort;
  // The C library resets the handler before it calls it: set it again for the next one.
  std::signal(number, on_runtime_signal);
  if (SignalHandler handler = handlers[static_cast<int>(signal)]) handler(signal, false, false);
}

// Ctrl-C ignored by the parent stays ignored: the system keeps passing it over whatever
// handler is set, so the layer may set its own.
bool system_is_ignored(Signal) { return false; }

// Windows has the four signals alone: the others (hangup, quit, the users' and the timers')
// never arrive. Closing the console window, logging off and shutting down come as
// termination requests.
const char* system_description(Signal) { return nullptr; }

int system_catch_signal(Signal signal, SignalHandler handler) {
  if (signal != Signal::kInterrupt && signal != Signal::kTerminate && signal != Signal::kFloatingPoint &&
      signal != Signal::kAbort) {
    errno = EINVAL;
    return -1;
  }
  handlers[static_cast<int>(signal)] = handler;
  if (signal == Signal::kFloatingPoint || signal == Signal::kAbort) {
    return std::signal(signal == Signal::kFloatingPoint ? SIGFPE : SIGABRT, on_runtime_signal) == SIG_ERR ? -1 : 0;
  }
  if (main_thread == nullptr &&
      !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                       THREAD_SUSPEND_RESUME, FALSE, 0)) {
    main_thread = nullptr;
  }
  if (!console_handler_set) {
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) return fail_with_last_error();
    console_handler_set = true;
  }
  return 0;
}

// A write to a pipe nobody reads fails (ERROR_NO_DATA, EPIPE) without any signal.
void system_ignore_broken_pipe() {}

// There is no limit on file sizes that raises a signal: a write past what the disk takes fails.
void system_ignore_size_limit() {}

int system_at_exit(void (*function)()) { return std::atexit(function); }

void system_exit(int status) {
  wait_on_own_console();
  ExitProcess(static_cast<UINT>(status));
}

// ---- the console window of the program's own waits for a key press at the end ----

std::atomic<bool> own_console{false};  // started on a console no other process is on, and not yet waited
std::atomic<bool> stop_asked{false};   // a console event asked the run to stop: no wait
HANDLE stop_event = nullptr;           // set by a console event, ends a wait under way

void stop_waiting() {
  stop_asked = true;
  if (stop_event != nullptr) SetEvent(stop_event);
}

}  // namespace

int deliver_console_event(unsigned long event) { return on_console_event(event); }

void note_own_console() {
  DWORD processes[2];
  DWORD mode = 0;
  own_console = GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
                GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
  if (own_console) stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void wait_on_own_console() {
  if (!own_console.exchange(false) || stop_asked) return;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed during the run do not count; Ctrl-C arrives as a key press, not as an event.
  FlushConsoleInputBuffer(input);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  static const char kPrompt[] = "Press any key to close this window.\r\n";
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kPrompt, sizeof kPrompt - 1, &put, nullptr);
  HANDLE awaited[2] = {input, stop_event};
  const DWORD count = stop_event != nullptr ? 2 : 1;
  const ULONGLONG deadline = GetTickCount64() + kKeyWaitMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline || stop_asked) return;
    if (WaitForMultipleObjects(count, awaited, FALSE, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got)) return;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

// The program's thread, held still while a console event is handled, goes on with its write after.
const bool kSignalsEndWrites = false;

const ProcessCalls kSystemProcess = {system_is_ignored,         system_catch_signal,      system_description,
                                     system_ignore_broken_pipe, system_ignore_size_limit, system_at_exit,
                                     system_exit};

ProcessCalls process = kSystemProcess;

}  // namespace records

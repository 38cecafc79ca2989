// Test helper for Windows: runs a command on a console of its own and sends it a console
// control event once it is busy writing, the way a user's Ctrl-C or Ctrl-Break reaches it.
//
//   console-ctrl.exe EVENT OUT ERR COMMAND-LINE
//
// EVENT is "c" (Ctrl-C), "break" (Ctrl-Break), "c-ignored" (Ctrl-C to a command started
// with Ctrl-C ignored, as a parent that ignores it starts its children) or "c-full-error"
// (Ctrl-C, with standard error a pipe that is full from the start and read only once the
// command has ended). The command's standard output is a pipe nobody reads until the event
// is sent, so the command is stopped in a write when it comes; then the pipe is drained into
// the file OUT. Standard error goes to the file ERR, or through its pipe into it. Exit status:
// the command's, or 125 when the event could not be sent (the command is then ended), 126
// when the helper itself failed. EVENT "none" sends nothing: standard output is then the file
// OUT itself, opened and emptied as a shell's > does it; "no-output" sends nothing either,
// and the command starts without a standard output (OUT unused).
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kPipeBytes = 4096;       // what the output pipe holds
constexpr DWORD kSettledMs = 500;        // the pipe is deemed full after this long unchanged
constexpr DWORD kStartLimitMs = 60000;   // the command must have written by then

// Fills a pipe to the brim without blocking.
bool fill_pipe(HANDLE write_end) {
  DWORD mode = PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr)) return false;
  static char filler[512];
  std::memset(filler, 'x', sizeof filler);
  DWORD put = 0;
  do {
    if (!WriteFile(write_end, filler, sizeof filler, &put, nullptr)) return false;
  } while (put > 0);
  mode = PIPE_WAIT;
  return SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr) != 0;
}

// Copies what a pipe holds, until its writers are gone, into a new file.
bool drain_into(HANDLE read_end, const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static char chunk[65536];
  DWORD got = 0;
  while (ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    DWORD put = 0;
    WriteFile(file, chunk, got, &put, nullptr);
  }
  CloseHandle(file);
  return true;
}

int fail(const char* what) {
  std::fprintf(stderr, "console-ctrl: %s failed, error %lu\n", what, GetLastError());
  return 126;
}

HANDLE inheritable_file(const char* path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Waits until the command has written and then stopped writing: the pipe is full.
bool wait_until_blocked(HANDLE out_read, HANDLE process) {
  DWORD last = 0;
  DWORD unchanged_ms = 0;
  for (DWORD waited = 0; waited < kStartLimitMs; waited += 50) {
    if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(out_read, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0 && available == last) {
      unchanged_ms += 50;
      if (unchanged_ms >= kSettledMs) return true;
    } else {
      unchanged_ms = 0;
    }
    last = available;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: console-ctrl.exe c|break|c-ignored|c-full-error|none|no-output OUT ERR COMMAND-LINE\n");
    return 126;
  }
  const bool is_break = std::strcmp(argv[1], "break") == 0;
  const bool ignored = std::strcmp(argv[1], "c-ignored") == 0;
  const bool full_error = std::strcmp(argv[1], "c-full-error") == 0;
  const bool no_output = std::strcmp(argv[1], "no-output") == 0;
  const bool no_event = no_output || std::strcmp(argv[1], "none") == 0;
  // A console of our own: control events reach only the processes attached to one.
  FreeConsole();
  if (!AllocConsole()) return fail("AllocConsole");

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  if (no_output) {
    out_write = nullptr;
  } else if (no_event) {
    out_write = inheritable_file(argv[2]);
    if (out_write == INVALID_HANDLE_VALUE) return fail("CreateFile OUT");
  } else {
    if (!CreatePipe(&out_read, &out_write, &inherit, kPipeBytes)) return fail("CreatePipe");
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  }
  HANDLE err = INVALID_HANDLE_VALUE;
  HANDLE err_read = nullptr;
  if (full_error) {
    if (!CreatePipe(&err_read, &err, &inherit, kPipeBytes)) return fail("CreatePipe");
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    if (!fill_pipe(err)) return fail("filling the error pipe");
  } else {
    err = inheritable_file(argv[3]);
    if (err == INVALID_HANDLE_VALUE) return fail("CreateFile ERR");
  }
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return fail("CreateFile NUL");

  STARTUPINFOA start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out_write;
  start.hStdError = err;
  PROCESS_INFORMATION child = {};
  // The ignoring of Ctrl-C passes to the children started while it holds.
  SetConsoleCtrlHandler(nullptr, ignored ? TRUE : FALSE);
  const DWORD flags = is_break ? CREATE_NEW_PROCESS_GROUP : 0;
  if (!CreateProcessA(nullptr, argv[4], nullptr, nullptr, TRUE, flags, nullptr, nullptr, &start, &child)) {
    return fail("CreateProcess");
  }
  if (out_write != nullptr) CloseHandle(out_write);
  CloseHandle(err);
  CloseHandle(in);
  // The event goes to every process on the console, this one included: ignore it here.
  SetConsoleCtrlHandler(nullptr, TRUE);
  DWORD status = 126;
  if (no_event) {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
  }

  if (!wait_until_blocked(out_read, child.hProcess)) {
    std::fprintf(stderr, "console-ctrl: the command never stopped on a full pipe\n");
    TerminateProcess(child.hProcess, 126);
    return 126;
  }
  const BOOL sent = is_break ? GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId)
                             : GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  if (!sent) {
    std::fprintf(stderr, "console-ctrl: GenerateConsoleCtrlEvent failed, error %lu\n", GetLastError());
    TerminateProcess(child.hProcess, 125);
    WaitForSingleObject(child.hProcess, INFINITE);
    return 125;
  }

  if (!drain_into(out_read, argv[2])) return fail("CreateFile OUT");
  WaitForSingleObject(child.hProcess, INFINITE);
  if (full_error && !drain_into(err_read, argv[3])) return fail("CreateFile ERR");
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}

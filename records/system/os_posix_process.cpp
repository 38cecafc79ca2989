// The seam's process calls on a POSIX system: the system's signals as the layer's, with where
// each came from, the signals the run ignores, and the end of the process.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "records/system/os.hpp"

namespace records {

namespace {

// Each signal's number and its usual description.
struct SignalName {
  int number;               // the POSIX signal
  const char* description;  // as the system describes it
};
constexpr SignalName kSignalNames[kSignalCount] = {
    {SIGINT, "Interrupt"},
    {SIGTERM, "Terminated"},
    {SIGFPE, "Floating point exception"},
    {SIGABRT, "Aborted"},
    {SIGHUP, "Hangup"},
    {SIGQUIT, "Quit"},
    {SIGUSR1, "User defined signal 1"},
    {SIGUSR2, "User defined signal 2"},
    {SIGALRM, "Alarm clock"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGVTALRM, "Virtual timer expired"},
    {SIGPROF, "Profiling timer expired"},
};

int number_of(Signal signal) { return kSignalNames[static_cast<int>(signal)].number; }

SignalHandler handlers[kSignalCount] = {};  // the layer's handler of each

extern "C" void on_signal(int number, siginfo_t* info, void*) {
  for (int k = 0; k < kSignalCount; ++k) {
    const auto signal = static_cast<Signal>(k);
    if (number_of(signal) != number || handlers[k] == nullptr) continue;
    // SI_KERNEL marks a signal that no instruction of this process raised (one a tracer sent).
    const bool from_outside =
        info != nullptr && (info->si_code == SI_KERNEL || (info->si_code <= 0 && info->si_pid != ::getpid()));
    // The terminal sends the signals of its keys as the kernel: SI_KERNEL, as a tracer's too.
    const bool typed = info != nullptr && info->si_code == SI_KERNEL && (number == SIGINT || number == SIGQUIT);
    handlers[k](signal, from_outside, typed);
    return;
  }
}

bool system_is_ignored(Signal signal) {
  struct sigaction old;
  return ::sigaction(number_of(signal), nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

const char* system_description(Signal signal) { return kSignalNames[static_cast<int>(signal)].description; }

int system_catch_signal(Signal signal, SignalHandler handler) {
  handlers[static_cast<int>(signal)] = handler;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked write returns so the signal is seen
  return ::sigaction(number_of(signal), &action, nullptr);
}

void system_ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

void system_ignore_size_limit() { ::signal(SIGXFSZ, SIG_IGN); }

int system_at_exit(void (*function)()) { return std::atexit(function); }

void system_exit(int status) { ::_exit(status); }

}  // namespace

const bool kSignalsEndWrites = true;

const ProcessCalls kSystemProcess = {system_is_ignored,         system_catch_signal,      system_description,
                                     system_ignore_broken_pipe, system_ignore_size_limit, system_at_exit,
                                     system_exit};

ProcessCalls process = kSystemProcess;

}  // namespace records

// Console control events on Windows, each delivered as the system delivers it: on a thread
// of its own while the program's thread goes on writing lines. Ctrl-C is also sent for real
// by tests/windows-runs.sh; closing the console window can only be sent this way. And the
// processor's own exception for a division by zero, which reaches the layer as SIGFPE.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "records/system/os_windows.hpp"
#include "records/records.hpp"

namespace {

// Writes lines on standard error, as many as it takes for the event to end the run.
[[noreturn]] void write_lines_until_the_end(unsigned long event) {
  std::thread([event] { records::deliver_console_event(event); }).detach();
  for (;;) records::write_list(0, {records::text("a line")});
}

TEST(ConsoleEventsDeathTest, EndTheRunAtTheNextLineBoundaryWithTheirNotice) {
  struct Case {
    const char* what;     // the event
    unsigned long event;  // its number
    const char* notice;   // the last line on standard error
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", CTRL_C_EVENT, "Interrupt"},
      {"Ctrl-Break", CTRL_BREAK_EVENT, "Interrupt"},
      {"the console window closed", CTRL_CLOSE_EVENT, "Killed"},
      {"the user logging off", CTRL_LOGOFF_EVENT, "Killed"},
      {"the system shutting down", CTRL_SHUTDOWN_EVENT, "Killed"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(write_lines_until_the_end(c.event), ::testing::ExitedWithCode(records::kInterruptStatus),
                std::string(c.notice) + "\r?\n$")
        << c.what;
  }
}

TEST(ConsoleEvents, OthersAreLeftToTheSystem) {
  // Between CTRL_CLOSE_EVENT (2) and CTRL_LOGOFF_EVENT (5), and past CTRL_SHUTDOWN_EVENT (6).
  for (unsigned long event : {3UL, 4UL, 7UL, 1000UL}) EXPECT_EQ(records::deliver_console_event(event), 0) << event;
}

volatile int dividend = 7;  // numbers the compiler cannot see through, so the processor divides
volatile int zero = 0;

TEST(ProcessorExceptionsDeathTest, ADivisionByZeroIsAFloatingException) {
  EXPECT_EXIT(records::write_list(0, {records::integer(dividend / zero)}),
              ::testing::ExitedWithCode(records::kFailureStatus), "^Floating Exception\r?\n$");
}

}  // namespace

// Sweeps in this process, on every system: the N-th open, write, cut or close of the files a
// run writes fails, and every later one of its kind too, for each N until the run completes.
// Every file starts longer than what is written to it, in a byte never written, so each check
// sees whether it was cut. Whatever call failed, the run ends with the diagnostic that names
// it and each file is left as it was, holds a prefix of its new content, or is complete.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "faulty_system.hpp"
#include "records/records.hpp"
#include "test_support.hpp"

namespace {

using test_support::native;
using test_support::read_file;
using test_support::write_file;

// One file the run writes: its unit and name, and the lines it writes there.
struct Written {
  int unit;                        // the unit it is written on
  const char* name;                // its name
  std::vector<std::string> lines;  // formatted lines, in order
};

// An index open through the whole run and three pages, one at a time; the second page is
// written in several blocks.
std::vector<Written> site() {
  return {
      {24, "sweep-index.htm", {"<HTML>", "<a href=\"1.htm\">1</a>", "<a href=\"2.htm\">2</a>", "<a href=\"3.htm\">3</a>", "</HTML>"}},
      {3, "sweep-1.htm", {"<HTML>", "one", "</HTML>"}},
      {3, "sweep-2.htm", {"<HTML>", std::string(70000, 't'), std::string(70000, 'u'), "</HTML>"}},
      {3, "sweep-3.htm", {"<HTML>", "three", "</HTML>"}},
  };
}

std::string content_of(const Written& file) {
  std::string text;
  for (const std::string& line : file.lines) text += line + "\n";
  return native(text);
}

// Writes the index's first line, a link line before each page, each page whole, then the index's last line.
void write_site(const std::vector<Written>& files) {
  const Written& index = files[0];
  records::open(index.unit, index.name);
  records::write_formatted(index.unit, {records::lit(index.lines.front())});
  for (std::size_t k = 1; k < files.size(); ++k) {
    records::write_formatted(index.unit, {records::lit(index.lines[k])});
    records::open(files[k].unit, files[k].name);
    for (const std::string& line : files[k].lines) records::write_formatted(files[k].unit, {records::lit(line)});
    records::close(files[k].unit);
  }
  records::write_formatted(index.unit, {records::lit(index.lines.back())});
  records::close(index.unit);
}

// The code a death test's child ended with.
int exit_code(int status) {
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

struct Sweep {
  faulty::Call call;       // the kind of call that fails
  int error;               // with this errno
  const char* diagnostic;  // what the diagnostic's first line must match
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << faulty::name(sweep.call) << " failing"; }

class InProcessSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(InProcessSweep, EachFileIsOldAPrefixOfItsNewContentOrComplete) {
  const Sweep& sweep = GetParam();
  const std::vector<Written> files = site();
  test_support::TempDir folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  auto lay_out_old_files = [&files] {
    for (const Written& file : files) write_file(file.name, std::string(content_of(file).size() + 300, '#'));
  };
  // A clean run in a child counts the calls of the kind; each of them then fails in turn.
  lay_out_old_files();
  int calls = -1;
  EXPECT_EXIT(
      {
        faulty::install();
        write_site(files);
        std::_Exit(faulty::count(sweep.call));
      },
      [&calls](int status) {
        calls = exit_code(status);
        return calls > 0;
      },
      "^$");
  // A death test's child on Windows goes through the test from its start and skips the counting
  // run: it takes the count from its parent's environment.
  const std::string variable = std::string("HALVOK_SWEEP_CALLS_") + faulty::name(sweep.call);
  if (calls < 0) {
    if (const char* inherited = std::getenv(variable.c_str())) calls = std::atoi(inherited);
  } else {
#ifdef _WIN32
    _putenv_s(variable.c_str(), std::to_string(calls).c_str());
#else
    ::setenv(variable.c_str(), std::to_string(calls).c_str(), 1);
#endif
  }
  for (int nth = 1; nth <= calls + 1; ++nth) {
    lay_out_old_files();
    const bool completes = nth == calls + 1;
    EXPECT_EXIT(
        {
          faulty::install();
          faulty::fail_from(sweep.call, nth, sweep.error);
          write_site(files);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(completes ? 0 : records::kFailureStatus), completes ? "^$" : sweep.diagnostic)
        << faulty::name(sweep.call) << " failing from call " << nth << " of " << calls;
    for (const Written& file : files) {
      const std::string now = read_file(file.name);
      const std::string complete = content_of(file);
      if (completes) {
        EXPECT_EQ(now, complete) << file.name;
        continue;
      }
      const bool old = now == std::string(complete.size() + 300, '#');
      EXPECT_TRUE(old || complete.compare(0, now.size(), now) == 0)
          << faulty::name(sweep.call) << " failing from call " << nth << ": " << file.name
          << " holds new bytes followed by others";
    }
  }
  std::filesystem::current_path(previous);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, InProcessSweep,
    ::testing::Values(Sweep{faulty::Call::kOpen, EACCES, "^open: Permission denied"},
                      Sweep{faulty::Call::kWrite, ENOSPC, "^\\w+: No space left on device"},
                      Sweep{faulty::Call::kTruncate, EIO, "^endfile: truncation failed in endfile"},
                      Sweep{faulty::Call::kClose, EIO, "^close: Input/output error"}),
    [](const ::testing::TestParamInfo<Sweep>& param) { return std::string(faulty::name(param.param.call)); });

}  // namespace

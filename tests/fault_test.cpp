// Faults injected into whole runs of the program: a full disk, failing system calls, files
// and folders it may not write, closed and stalled pipes on standard output, and signals.
// Every run starts in a folder where an earlier run left longer pages, a longer index and a
// longer scratch file, so each check sees whether a file was cut. Whatever ends a run, each
// file holds a prefix of what a complete run writes there, or is left as it was; never new
// bytes followed by old ones. A run ends with status 0 only when every file is complete, and
// otherwise says why on standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::split_lines;
using test_support::TempDir;
using test_support::write_file;

constexpr int kEntries = 26404;
constexpr int kFailure = 2;  // status after a diagnostic
constexpr int kStopped = 1;  // status after an interrupt or a termination request

const std::string kDictionary = "halvok-kx.txt";
const std::string kIndex = "cindex.html";
const std::string kScratch = "filename.txt";
const std::string kProgress = " Entries left to write =";

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// ---- the fixture: a dictionary with few keys, a complete run's files, an earlier run's ----

struct Fixture {
  std::vector<std::string> pages;               // page file names, in the order they are written
  std::string dictionary;                       // the dictionary file
  std::map<std::string, std::string> complete;  // file name -> what a complete run leaves there
  std::string complete_out;                     // standard output of a complete run
  std::map<std::string, std::string> earlier;   // file name -> the longer content an earlier run left
};

// Old content longer than `content`, of a byte no run ever writes.
std::string longer_than(const std::string& content) {
  std::string old;
  while (old.size() <= content.size() + 1000) old += std::string(99, 'Z') + "\n";
  return old;
}

// All 26404 entries under `keys`, each key's entries together; the reference is one clean run.
Fixture make_fixture(const std::vector<std::string>& keys) {
  Fixture fixture;
  fixture.dictionary =
      "26404  " + pad("Fault fixture", 48) + " " + pad("UTF-8", 24) + " " + pad("fault tests", 41) + "\n";
  for (std::size_t k = 0; k < static_cast<std::size_t>(kEntries); ++k) {
    const std::string& key = keys[k * keys.size() / kEntries];
    fixture.dictionary += key + pad("entry " + std::to_string(k + 1) + " of " + key, 194) + "\n";
  }
  for (const std::string& key : keys) fixture.pages.push_back(key + ".htm");
  TempDir folder;
  write_file(folder.file(kDictionary), fixture.dictionary);
  RunResult result = test_support::run_program(folder.path);
  EXPECT_EQ(result.status, 0) << result.err;
  fixture.complete_out = result.out;
  EXPECT_EQ(split_lines(result.out).back(), " All files have been written. Bye!!");
  std::vector<std::string> names = fixture.pages;
  names.push_back(kIndex);
  names.push_back(kScratch);
  for (const std::string& name : names) {
    fixture.complete[name] = read_file(folder.file(name));
    fixture.earlier[name] = longer_than(fixture.complete[name]);
  }
  EXPECT_EQ(fixture.complete[kScratch], fixture.pages.back() + "\n");
  return fixture;
}

// Four keys, one of them holding blanks: four pages of 1.3 MB, written in many blocks.
const Fixture& few_keys() {
  static const Fixture fixture = make_fixture({"20013", "65   ", "22269", "27700"});
  return fixture;
}

// Two hundred keys: small pages, each written at once when it is closed, and an index of 7 KB.
const Fixture& many_keys() {
  static const Fixture fixture = [] {
    std::vector<std::string> keys;
    for (int k = 0; k < 200; ++k) keys.push_back(std::to_string(19968 + k));
    return make_fixture(keys);
  }();
  return fixture;
}

// Puts the dictionary, the read-me page and the earlier run's files in `folder`; the names in `absent` are left out.
// With its read-me page there, a complete run says nothing on standard error.
void lay_out_earlier_run(const Fixture& fixture, const std::string& folder, const std::set<std::string>& absent = {}) {
  write_file(folder + "/" + kDictionary, fixture.dictionary);
  write_file(folder + "/halvok_readme.htm", "<html>read me</html>\n");
  for (const auto& [name, content] : fixture.earlier) {
    const std::string path = folder + "/" + name;
    if (absent.count(name) != 0) {
      ::unlink(path.c_str());
    } else {
      write_file(path, content);
    }
  }
}

// ---- what a run left ----

enum class State {
  kComplete,   // what a complete run writes
  kCut,        // a proper prefix of that (possibly empty)
  kUntouched,  // the earlier run's content, as it was
  kOldPrefix,  // a proper prefix of that: cut where old bytes lie past what the first write replaces
  kAbsent,     // no such file
  kFolder,     // a folder of that name
  kOldTail,    // new bytes, then the earlier content from there on: the cut did not happen
  kForeign,    // anything else: bytes from nowhere
};

const char* describe(State state) {
  switch (state) {
    case State::kComplete: return "complete";
    case State::kCut: return "cut";
    case State::kUntouched: return "untouched";
    case State::kOldPrefix: return "a prefix of the old content";
    case State::kAbsent: return "absent";
    case State::kFolder: return "a folder";
    case State::kOldTail: return "new bytes then the old tail";
    case State::kForeign: return "foreign bytes";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, State state) { return out << describe(state); }

// The state of one file against what a complete run writes and what the earlier run left.
State state_of(const std::string& path, const std::string& complete, const std::string& earlier, std::string* kept) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return State::kAbsent;
  if (S_ISDIR(status.st_mode)) return State::kFolder;
  const std::string content = read_file(path);
  if (kept != nullptr) *kept = content;
  if (content == complete) return State::kComplete;
  if (content == earlier) return State::kUntouched;
  if (content.size() < complete.size() && complete.compare(0, content.size(), content) == 0) return State::kCut;
  if (content.size() < earlier.size() && earlier.compare(0, content.size(), content) == 0) return State::kOldPrefix;
  if (content.size() == earlier.size()) {
    std::size_t same = 0;
    while (same < content.size() && same < complete.size() && content[same] == complete[same]) ++same;
    if (content.compare(same, std::string::npos, earlier, same) == 0) return State::kOldTail;
  }
  return State::kForeign;
}

struct Scratch {
  State state;  // as for a file, against the name line of `page`
  int page;     // the page whose name it holds (from 1), 0 when none
};

// The scratch file holds one page's name line, or a part of one.
Scratch scratch_of(const Fixture& fixture, const std::string& path) {
  Scratch best = {State::kForeign, 0};
  for (std::size_t j = 0; j < fixture.pages.size(); ++j) {
    State state = state_of(path, fixture.pages[j] + "\n", fixture.earlier.at(kScratch), nullptr);
    if (state == State::kComplete || state == State::kOldTail) return {state, static_cast<int>(j + 1)};
    if (state != State::kForeign) best = {state, 0};
  }
  return best;
}

// Standard output against a complete run's.
State state_of_text(const std::string& text, const std::string& complete) {
  if (text == complete) return State::kComplete;
  if (text.size() < complete.size() && complete.compare(0, text.size(), text) == 0) return State::kCut;
  return State::kForeign;
}

struct Outcome {
  std::vector<State> pages;               // each page, in writing order
  std::vector<std::string> page_content;  // what each page holds
  State index;                            // the index
  std::string index_content;              // what it holds
  Scratch scratch;                        // the scratch file
  State out;                              // standard output against a complete run's; kAbsent when not kept
  bool dictionary_intact;                 // the dictionary is as it was
  int touched;                            // pages written or cut, the first ones in writing order
};

Outcome outcome_of(const Fixture& fixture, const std::string& folder, const std::string* out) {
  Outcome outcome;
  for (const std::string& page : fixture.pages) {
    std::string content;
    outcome.pages.push_back(
        state_of(folder + "/" + page, fixture.complete.at(page), fixture.earlier.at(page), &content));
    outcome.page_content.push_back(content);
  }
  outcome.index = state_of(folder + "/" + kIndex, fixture.complete.at(kIndex), fixture.earlier.at(kIndex),
                           &outcome.index_content);
  outcome.scratch = scratch_of(fixture, folder + "/" + kScratch);
  outcome.out = out == nullptr ? State::kAbsent : state_of_text(*out, fixture.complete_out);
  outcome.dictionary_intact = read_file(folder + "/" + kDictionary) == fixture.dictionary;
  outcome.touched = 0;
  for (State state : outcome.pages) {
    if (state != State::kComplete && state != State::kCut && state != State::kOldTail) break;
    ++outcome.touched;
  }
  return outcome;
}

// ---- what a run said ----

struct Diagnostics {
  std::vector<std::string> lines;     // standard error, line by line
  std::vector<std::string> units;     // "unit N named NAME" or "unit N (unnamed)" of every report
  std::set<std::string> failed_cuts;  // files whose cut was reported as failed
  bool mentions_unit(int unit) const {
    const std::string start = "unit " + std::to_string(unit) + " ";
    for (const std::string& text : units) {
      if (text.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  bool mentions_file(const std::string& name) const {
    for (const std::string& text : units) {
      if (text.size() > name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0 &&
          text.find(" named ") != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  std::string first_line() const { return lines.empty() ? std::string() : lines.front(); }
};

Diagnostics diagnostics_of(const std::string& err) {
  const std::string state = "apparent state: ";
  const std::string named = " named ";
  Diagnostics diagnostics;
  diagnostics.lines = split_lines(err);
  for (std::size_t k = 0; k < diagnostics.lines.size(); ++k) {
    const std::string& line = diagnostics.lines[k];
    if (line.rfind(state, 0) != 0) continue;
    diagnostics.units.push_back(line.substr(state.size()));
    std::size_t at = line.find(named);
    if (k > 0 && diagnostics.lines[k - 1].rfind("endfile: ", 0) == 0 && at != std::string::npos) {
      diagnostics.failed_cuts.insert(line.substr(at + named.size()));
    }
  }
  return diagnostics;
}

// ---- the promise every run keeps, whatever ended it ----

std::size_t count_lines_starting(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  for (const std::string& line : split_lines(text)) {
    if (line.rfind(start, 0) == 0) ++count;
  }
  return count;
}

// `err_kept` is false when the program's standard error was closed: a failure then says nothing.
void expect_nothing_lost_nothing_old(const Fixture& fixture, const Outcome& outcome, const RunResult& result,
                                     const std::string* out, bool err_kept) {
  const Diagnostics diagnostics = diagnostics_of(result.err);
  EXPECT_TRUE(outcome.dictionary_intact) << "the dictionary was changed";
  EXPECT_EQ(result.signal, 0) << "the program was killed by signal " << result.signal;
  if (result.status == 0) {
    EXPECT_EQ(result.err, "") << "a complete run says nothing on standard error";
    for (std::size_t k = 0; k < fixture.pages.size(); ++k) {
      EXPECT_EQ(outcome.pages[k], State::kComplete) << "status 0 with page " << fixture.pages[k] << " not complete";
    }
    EXPECT_EQ(outcome.index, State::kComplete) << "status 0 with the index not complete";
    EXPECT_EQ(outcome.scratch.state, State::kComplete);
    if (out != nullptr) {
      EXPECT_EQ(outcome.out, State::kComplete) << "status 0 with standard output not complete";
    }
    return;
  }
  if (err_kept) {
    ASSERT_FALSE(diagnostics.first_line().empty()) << "a failure status without a word on standard error";
  }

  // Pages: the first ones whole, then at most one cut, then those left as they were.
  const auto n = static_cast<int>(fixture.pages.size());
  for (int k = 0; k < n; ++k) {
    const std::string& page = fixture.pages[static_cast<std::size_t>(k)];
    const State state = outcome.pages[static_cast<std::size_t>(k)];
    EXPECT_NE(state, State::kForeign) << page;
    if (state == State::kOldTail) {
      EXPECT_EQ(diagnostics.failed_cuts.count(page), 1u) << page << " holds an old tail, yet no cut failed";
    }
    if (k + 1 < outcome.touched) {
      EXPECT_EQ(state, State::kComplete) << page << " is not whole though a later page was begun";
    }
    if (k >= outcome.touched) {
      EXPECT_TRUE(state == State::kUntouched || state == State::kAbsent || state == State::kFolder)
          << page << " is " << state << " after the pages were stopped";
    }
  }

  // The index: written from the start, cut, and holding a link for every page begun.
  EXPECT_NE(outcome.index, State::kForeign);
  if (outcome.index == State::kOldTail) {
    EXPECT_EQ(diagnostics.failed_cuts.count(kIndex), 1u);
  }
  // A file whose cut failed was never written: it keeps its old content whole.
  if (outcome.touched > 0 && diagnostics.failed_cuts.count(kIndex) == 0) {
    EXPECT_TRUE(outcome.index != State::kUntouched && outcome.index != State::kAbsent)
        << "pages were written but the index was not";
  }
  if (outcome.index == State::kComplete) {
    EXPECT_EQ(outcome.touched, n);
  }
  if (outcome.index == State::kCut && !diagnostics.mentions_unit(24)) {
    const auto links = static_cast<int>(count_lines_starting(outcome.index_content, "<a href="));
    EXPECT_TRUE(links == outcome.touched || links == outcome.touched + 1)
        << "the index holds " << links << " links for " << outcome.touched << " pages begun";
    EXPECT_EQ(outcome.index_content.back(), '\n');
  }

  // The scratch file: the name of the page begun last, or of the next one. Each page's name
  // line reaches the system only when the run ends, so when that write fails, it holds an
  // earlier page's name.
  EXPECT_NE(outcome.scratch.state, State::kForeign);
  if (outcome.scratch.state == State::kOldTail) {
    EXPECT_EQ(diagnostics.failed_cuts.count(kScratch), 1u);
  }
  if (outcome.scratch.state == State::kCut) {
    EXPECT_TRUE(diagnostics.mentions_file(kScratch));
  }
  if (outcome.touched > 0 && diagnostics.failed_cuts.count(kScratch) == 0) {
    EXPECT_NE(outcome.scratch.state, State::kUntouched);
  }
  if (outcome.scratch.page > 0 && diagnostics.mentions_file(kScratch)) {
    EXPECT_LE(outcome.scratch.page, outcome.touched + 1);
  } else if (outcome.scratch.page > 0) {
    EXPECT_TRUE(outcome.scratch.page == outcome.touched || outcome.scratch.page == outcome.touched + 1)
        << "the scratch file names page " << outcome.scratch.page << " with " << outcome.touched << " pages begun";
  }

  // Standard output: a prefix, with a progress line for each entry line on the pages.
  if (out != nullptr) {
    EXPECT_TRUE(outcome.out == State::kComplete || outcome.out == State::kCut) << "standard output is " << outcome.out;
    if (!diagnostics.mentions_unit(6) && !diagnostics.mentions_unit(3)) {
      std::size_t entries = 0;
      for (const std::string& content : outcome.page_content) entries += count_lines_starting(content, "<br>");
      const std::size_t progress = count_lines_starting(*out, kProgress);
      EXPECT_TRUE(progress == entries || progress == entries + 1)
          << progress << " progress lines for " << entries << " entry lines on the pages";
    }
  }
}

// ---- what a case expects ----

struct Expected {
  std::string first_line;  // standard error's first line, empty for a complete run
  int status;              // exit status
  int complete_pages;      // pages written whole, the first ones in writing order
  State next_page;         // the page after them; the pages after that are left as they were
  State index;             // the index
  int scratch_page;        // the page whose name the scratch file holds, 0 when it is left as it was
  State out;               // standard output; kAbsent when the test does not keep it
  bool err_closed = false;  // the program's standard error was closed, so a diagnostic is lost
};

void expect_outcome(const Expected& expected, const Outcome& outcome, const RunResult& result) {
  EXPECT_EQ(result.status, expected.status) << result.err;
  EXPECT_EQ(diagnostics_of(result.err).first_line(), expected.first_line) << result.err;
  for (std::size_t k = 0; k < outcome.pages.size(); ++k) {
    const auto place = static_cast<int>(k);
    if (place < expected.complete_pages) {
      EXPECT_EQ(outcome.pages[k], State::kComplete) << "page " << k + 1;
    } else if (place == expected.complete_pages) {
      EXPECT_EQ(outcome.pages[k], expected.next_page) << "page " << k + 1;
    } else {
      EXPECT_TRUE(outcome.pages[k] == State::kUntouched || outcome.pages[k] == State::kAbsent)
          << "page " << k + 1 << " is " << outcome.pages[k];
    }
  }
  EXPECT_EQ(outcome.index, expected.index) << "the index";
  if (expected.scratch_page == 0) {
    EXPECT_EQ(outcome.scratch.state, State::kUntouched) << "the scratch file";
  } else {
    EXPECT_EQ(outcome.scratch.state, State::kComplete) << "the scratch file";
    EXPECT_EQ(outcome.scratch.page, expected.scratch_page) << "the page the scratch file names";
  }
  if (expected.out != State::kAbsent) {
    EXPECT_EQ(outcome.out, expected.out) << "standard output";
  }
}

// Both checks on the files a run left in `folder`; `out` is standard output when it was kept.
void check_run(const Fixture& fixture, const std::string& folder, const RunResult& result, const std::string* out,
               const Expected* expected) {
  const Outcome outcome = outcome_of(fixture, folder, out);
  expect_nothing_lost_nothing_old(fixture, outcome, result, out, expected == nullptr || !expected->err_closed);
  if (expected != nullptr) expect_outcome(*expected, outcome, result);
}

// ---- strace: a failing call or a signal at a chosen call ----

// The dictionary, the index, the scratch file and the pages, as the program names them.
std::vector<std::string> files_of(const Fixture& fixture) {
  std::vector<std::string> names = {kDictionary, kIndex, kScratch};
  for (const std::string& page : fixture.pages) names.push_back(page);
  return names;
}

// strace running the program with `expressions`, restricted to the calls on `paths`. A path
// relative to the working folder matches both an open by that name and a call on its descriptor.
std::vector<std::string> strace(const std::vector<std::string>& paths, const std::vector<std::string>& expressions,
                                const std::string& log = "/dev/null") {
  // LeakSanitizer cannot work under ptrace; a sanitizer build of the program checks all else there.
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":detect_leaks=0";
  std::vector<std::string> words = {"env", sanitizer, "strace", "--quiet=path-resolution", "-y", "-o", log};
  for (const std::string& path : paths) {
    words.push_back("-P");
    words.push_back(path);
  }
  for (const std::string& expression : expressions) {
    words.push_back("-e");
    words.push_back(expression);
  }
  return words;
}

// The files of the calls in a log of strace -y, in order: base names, "stdout" for `out_path`.
std::vector<std::string> files_of_calls(const std::string& log, const std::string& call, const std::string& out_path) {
  std::vector<std::string> files;
  for (const std::string& line : split_lines(log)) {
    if (line.rfind(call + "(", 0) != 0) continue;
    std::string path;
    if (call == "openat") {
      std::size_t open_quote = line.find('"');
      path = line.substr(open_quote + 1, line.find('"', open_quote + 1) - open_quote - 1);
    } else {
      std::size_t start = line.find('<');
      path = line.substr(start + 1, line.find('>', start) - start - 1);
    }
    if (path == out_path) {
      files.push_back("stdout");
    } else {
      files.push_back(path.substr(path.rfind('/') + 1));
    }
  }
  return files;
}

// The unit a diagnostic names for a call on `file`; `occurrence` counts the calls on it from 1.
std::string unit_line(const std::string& call, const std::string& file, int occurrence) {
  if (file == "stdout") return "apparent state: unit 6 (unnamed)";
  int unit = 3;
  if (file == kDictionary) unit = 1;
  if (file == kIndex) unit = 24;
  // The scratch file is opened once, by unit 9, which writes it; its handle is kept between units
  // 9 and 8 and closed as the run ends, after unit 8 read it back last.
  if (file == kScratch) unit = call == "close" ? 8 : 9;
  (void)occurrence;
  return "apparent state: unit " + std::to_string(unit) + " named " + file;
}

bool is_root() { return ::geteuid() == 0; }

// ---- the N-th write, open, cut or close failing from then on ----

struct Sweep {
  const char* call;                  // the system call that fails
  const char* error;                 // the error it fails with, or the signal that kills the program there
  std::string cause;                 // the diagnostic's cause
  std::set<std::string> operations;  // the operations that may report it
  bool killed = false;               // `error` is a signal sent at the call (once), which nothing can catch
};

// After SIGKILL the program closed and cut nothing: each file must still be as it was, a prefix
// of its old content, a prefix of its new content, or complete, never new bytes followed by old ones.
void expect_no_old_tail(const Fixture& fixture, const std::string& folder, const std::string& out) {
  const Outcome outcome = outcome_of(fixture, folder, &out);
  auto fine = [](State state) {
    return state == State::kComplete || state == State::kCut || state == State::kUntouched ||
           state == State::kOldPrefix;
  };
  EXPECT_TRUE(outcome.dictionary_intact) << "the dictionary was changed";
  for (std::size_t k = 0; k < fixture.pages.size(); ++k) {
    EXPECT_TRUE(fine(outcome.pages[k])) << fixture.pages[k] << " is " << outcome.pages[k];
  }
  EXPECT_TRUE(fine(outcome.index)) << "the index is " << outcome.index;
  EXPECT_TRUE(fine(outcome.scratch.state)) << "the scratch file is " << outcome.scratch.state;
  EXPECT_TRUE(outcome.out == State::kComplete || outcome.out == State::kCut) << "standard output is " << outcome.out;
}

class FailingCall : public ::testing::TestWithParam<Sweep> {};

TEST_P(FailingCall, FromTheNthCallOnEveryNEndsTheRunWithADiagnosticAndCutFiles) {
  const Sweep& sweep = GetParam();
  const Fixture& fixture = few_keys();
  TempDir folder;
  TempDir out_folder;
  const std::string out_path = out_folder.file("out.txt");
  std::vector<std::string> paths = files_of(fixture);
  paths.push_back(out_path);
  RunOptions options;
  options.stdout_path = out_path;

  // The calls of a run that nothing disturbs.
  lay_out_earlier_run(fixture, folder.path);
  options.prefix = strace(paths, {std::string("trace=") + sweep.call}, out_folder.file("calls.log"));
  RunResult clean = test_support::run_program(folder.path, options);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::vector<std::string> calls = files_of_calls(read_file(out_folder.file("calls.log")), sweep.call, out_path);
  ASSERT_FALSE(calls.empty());

  int failed_runs = 0;
  const auto count = static_cast<int>(calls.size());
  for (int n = 1; n <= count + 1; ++n) {
    SCOPED_TRACE(std::string(sweep.call) + " failing from call " + std::to_string(n) + " of " +
                 std::to_string(count));
    lay_out_earlier_run(fixture, folder.path);
    const std::string when = ":when=" + std::to_string(n);
    const std::string injected =
        sweep.killed ? std::string(":signal=") + sweep.error + when : std::string(":error=") + sweep.error + when + "+";
    options.prefix =
        strace(paths, {"trace=" + std::string(sweep.call), "inject=" + std::string(sweep.call) + injected});
    RunResult result = test_support::run_program(folder.path, options);
    const std::string out = read_file(out_path);
    if (sweep.killed) {
      expect_no_old_tail(fixture, folder.path, out);
      if (n > count) {
        EXPECT_EQ(result.status, 0) << "past the last call nothing is sent\n" << result.err;
      } else {
        EXPECT_EQ(result.signal, SIGKILL) << result.err;
        failed_runs += result.signal == SIGKILL ? 1 : 0;
      }
      continue;
    }
    check_run(fixture, folder.path, result, &out, nullptr);
    if (n > count) {
      EXPECT_EQ(result.status, 0) << "past the last call nothing fails\n" << result.err;
      continue;
    }
    const std::string& file = calls[static_cast<std::size_t>(n - 1)];
    int occurrence = 0;
    for (int k = 0; k < n; ++k) occurrence += calls[static_cast<std::size_t>(k)] == file ? 1 : 0;
    const Diagnostics diagnostics = diagnostics_of(result.err);
    const std::string first = diagnostics.first_line();
    const std::size_t colon = first.find(": ");
    EXPECT_EQ(result.status, kFailure) << result.err;
    EXPECT_EQ(colon == std::string::npos ? first : first.substr(colon + 2), sweep.cause) << result.err;
    EXPECT_EQ(sweep.operations.count(first.substr(0, colon)), 1u) << result.err;
    ASSERT_GE(diagnostics.lines.size(), 2u) << result.err;
    EXPECT_EQ(diagnostics.lines[1], unit_line(sweep.call, file, occurrence)) << result.err;
    failed_runs += result.status == kFailure ? 1 : 0;
  }
  if (sweep.killed) {
    std::cout << "[ sweep    ] " << sweep.error << " at " << sweep.call << " N: " << count + 1 << " runs, "
              << failed_runs << " killed with no file holding an old tail, the last complete\n";
  } else {
    std::cout << "[ sweep    ] " << sweep.call << " failing from call N: " << count + 1 << " runs, " << failed_runs
              << " ended with status 2 and a diagnostic, the last complete\n";
  }
}

void PrintTo(const Sweep& sweep, std::ostream* out) {
  *out << sweep.call << (sweep.killed ? " killed by " : " failing with ") << sweep.error;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, FailingCall,
    ::testing::Values(Sweep{"write", "ENOSPC", "No space left on device", {"fmt", "lio", "close"}},
                      Sweep{"pwrite64", "ENOSPC", "No space left on device", {"fmt", "lio", "close"}},
                      Sweep{"openat", "EACCES", "Permission denied", {"open"}},
                      Sweep{"ftruncate", "EIO", "truncation failed in endfile", {"endfile"}},
                      Sweep{"close", "EIO", "Input/output error", {"close"}},
                      // SIGKILL at each write, size check and cut: a file is cut before it is written.
                      Sweep{"write", "SIGKILL", "", {}, true},
                      Sweep{"pwrite64", "SIGKILL", "", {}, true},
                      Sweep{"newfstatat", "SIGKILL", "", {}, true},
                      Sweep{"ftruncate", "SIGKILL", "", {}, true}),
    [](const ::testing::TestParamInfo<Sweep>& param_info) {
      return std::string(param_info.param.call) + (param_info.param.killed ? "_killed" : "");
    });

// ---- signals at a known call, and a file-size limit ----

// Words that run the program from a shell which first does `setup`.
std::vector<std::string> shell_first(const std::string& setup) {
  return {"sh", "-c", setup + "; exec \"$@\"", "sh"};
}

TEST(Signals, AtAKnownCallEndTheRunWithStatusOneAndEveryWrittenFileCut) {
  const Fixture& fixture = few_keys();
  const std::string& page1 = fixture.pages[0];
  const std::string& page2 = fixture.pages[1];
  struct Case {
    std::string what;                 // where the signal lands
    std::string file;                 // the file whose call raises it; empty: no signal is sent
    std::string call;                 // that call
    int occurrence;                   // which call on the file, from 1
    const char* signal;               // the signal
    std::string then;                 // a second signal, at another call on the same file; empty for none
    std::vector<std::string> before;  // words before the program: a shell that ignores a signal, sets a limit
    Expected expected;                // how the run ends
  };
  const Expected stopped_in_page2 = {"", kStopped, 1, State::kCut, State::kCut, 2, State::kCut};
  auto in_page2 = [&](const char* signal, const char* notice) {
    Expected expected = stopped_in_page2;
    expected.first_line = notice;
    return Case{"", page2, "write", 3, signal, "", {}, expected};
  };
  std::vector<Case> cases = {
      {"SIGINT in the middle of page 2", page2, "write", 3, "SIGINT", "", {},
       {"Interrupt", kStopped, 1, State::kCut, State::kCut, 2, State::kCut}},
      {"SIGTERM in the middle of page 2", page2, "write", 3, "SIGTERM", "", {},
       {"Killed", kStopped, 1, State::kCut, State::kCut, 2, State::kCut}},
      {"SIGFPE sent in the middle of page 2", page2, "write", 3, "SIGFPE", "", {},
       {"Floating Exception", kFailure, 1, State::kCut, State::kCut, 2, State::kCut}},
      {"SIGABRT sent in the middle of page 2", page2, "write", 3, "SIGABRT", "", {},
       {"IOT Trap", kFailure, 1, State::kCut, State::kCut, 2, State::kCut}},
      // The scratch file is written once, as every other file is closed: the run is complete.
      {"SIGTERM while the last page name is written", kScratch, "write", 1, "SIGTERM", "", {},
       {"", 0, 4, State::kComplete, State::kComplete, 4, State::kComplete}},
      {"SIGINT as the dictionary is closed", kDictionary, "close", 1, "SIGINT", "", {},
       {"Interrupt", kStopped, 0, State::kUntouched, State::kUntouched, 0, State::kCut}},
      // Page 1 is cut before its first block is written.
      {"SIGTERM as page 1 is cut", page1, "ftruncate", 1, "SIGTERM", "", {},
       {"Killed", kStopped, 0, State::kCut, State::kCut, 1, State::kCut}},
      {"SIGTERM once the index is written", kIndex, "write", 1, "SIGTERM", "", {},
       {"Killed", kStopped, 4, State::kComplete, State::kComplete, 4, State::kCut}},
      {"SIGINT ignored from the start stays ignored", page2, "write", 3, "SIGINT", "", shell_first("trap '' INT"),
       {"", 0, 4, State::kComplete, State::kComplete, 4, State::kComplete}},
      {"SIGHUP under nohup stays ignored", page2, "write", 3, "SIGHUP", "", {"nohup"},
       {"", 0, 4, State::kComplete, State::kComplete, 4, State::kComplete}},
      // A signal sent while the run is already ending waits: the files are still all closed.
      {"SIGABRT sent as page 2 is closed after SIGINT", page2, "write", 3, "SIGINT", "close:signal=SIGABRT:when=1",
       {}, {"Interrupt", kStopped, 1, State::kCut, State::kCut, 2, State::kCut}},
      {"SIGFPE sent as page 2 is closed after SIGTERM", page2, "write", 3, "SIGTERM", "close:signal=SIGFPE:when=1",
       {}, {"Killed", kStopped, 1, State::kCut, State::kCut, 2, State::kCut}},
      {"SIGHUP sent as page 2 is closed after SIGINT", page2, "write", 3, "SIGINT", "close:signal=SIGHUP:when=1",
       {}, {"Interrupt", kStopped, 1, State::kCut, State::kCut, 2, State::kCut}},
      // A limit on the size of files: the write that passes it fails like a full disk.
      {"ulimit -f below the size of page 1", "", "", 0, "", "", shell_first("ulimit -f 1000"),
       {"fmt: File too large", kFailure, 0, State::kCut, State::kCut, 1, State::kCut}},
  };
  // Every other signal whose default action ends a process: its usual description, status 1.
  const std::vector<std::pair<const char*, const char*>> described = {
      {"SIGHUP", "Hangup"},
      {"SIGQUIT", "Quit"},
      {"SIGUSR1", "User defined signal 1"},
      {"SIGUSR2", "User defined signal 2"},
      {"SIGALRM", "Alarm clock"},
      {"SIGXCPU", "CPU time limit exceeded"},
      {"SIGVTALRM", "Virtual timer expired"},
      {"SIGPROF", "Profiling timer expired"},
  };
  for (const auto& [signal, notice] : described) {
    cases.push_back(in_page2(signal, notice));
    cases.back().what = std::string(signal) + " in the middle of page 2";
  }
  TempDir folder;
  TempDir out_folder;
  RunOptions options;
  options.stdout_path = out_folder.file("out.txt");
  options.timeout_seconds = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out_earlier_run(fixture, folder.path);
    options.prefix = c.before;
    if (!c.file.empty()) {
      std::vector<std::string> expressions = {
          "signal=none", "inject=" + c.call + ":signal=" + c.signal + ":when=" + std::to_string(c.occurrence)};
      if (!c.then.empty()) expressions.push_back("inject=" + c.then);
      const std::vector<std::string> traced = strace({c.file}, expressions);
      options.prefix.insert(options.prefix.end(), traced.begin(), traced.end());
    }
    RunResult result = test_support::run_program(folder.path, options);
    const std::string out = read_file(options.stdout_path);
    check_run(fixture, folder.path, result, &out, &c.expected);
  }
}

// ---- a pipe on standard output that is closed or not read ----

TEST(StandardOutputPipe, ClosedOrNotReadEndsTheRunWithoutHangingAndCutsEveryFile) {
  const Fixture& fixture = few_keys();
  TempDir folder;
  const std::vector<std::string> page1 = {fixture.pages[0]};
  const auto term_at_write2 = strace(page1, {"signal=none", "inject=write:signal=SIGTERM:when=2"});
  const auto fail_at_write2 = strace(page1, {"inject=write:error=ENOSPC:when=2+"});
  const Expected broken = {"lio: Broken pipe", kFailure, 0, State::kCut, State::kCut, 1, State::kAbsent};
  const Expected killed = {"Killed", kStopped, 0, State::kCut, State::kCut, 1, State::kAbsent};
  const Expected interrupted = {"Interrupt", kStopped, 0, State::kCut, State::kCut, 1, State::kAbsent};
  const Expected no_space = {"fmt: No space left on device", kFailure, 0, State::kCut, State::kCut, 1, State::kAbsent};
  struct Case {
    std::string what;                  // the reader and the fault
    test_support::PipeReader reader;   // what the reader does
    Expected expected;                 // how the run ends
    bool console_gave_up = false;      // the way out waited in vain for room on the console, and says so
  };
  // A reader: the command before the program, the pipe full at the start and the room then made,
  // whether it reads the first line and closes, the signal it sends once the program is blocked.
  auto reader = [](std::vector<std::string> prefix, bool full, std::size_t room, bool first_line, int signal) {
    test_support::PipeReader made;
    made.prefix = std::move(prefix);
    made.full_at_start = full;
    made.room_at_start = room;
    made.read_first_line = first_line;
    made.signal = signal;
    made.timeout_seconds = 30;
    return made;
  };
  const std::string head_1 = "\"$0\" | head -1; exit \"${PIPESTATUS[0]}\"";
  std::vector<Case> cases = {
      {"the reader closes its end after the first line", reader({}, false, 0, true, 0), broken},
      {"halvok-kx | head -1", reader({"bash", "-c", head_1}, false, 0, false, 0), broken},
      // Blocked in a console write, the run ends at once, the console's held bytes dropped: the
      // way out does not wait for the console, so it has nothing to give up on.
      {"the reader stops reading; SIGTERM once the program is blocked", reader({}, false, 0, false, SIGTERM), killed},
      {"the reader stops reading; SIGINT once the program is blocked", reader({}, false, 0, false, SIGINT),
       interrupted},
      // The console's lines are still held when the run ends, and the full pipe never takes them.
      {"the pipe is full from the start; SIGTERM in page 1", reader(term_at_write2, true, 0, false, 0), killed, true},
      {"the pipe has a little room; SIGTERM in page 1", reader(term_at_write2, true, 4096, false, 0), killed, true},
      {"the pipe is full from the start; a write to page 1 fails", reader(fail_at_write2, true, 0, false, 0),
       no_space, true},
      {"the pipe has a little room; a write to page 1 fails", reader(fail_at_write2, true, 4096, false, 0),
       no_space, true},
  };
  // A non-blocking pipe that is full at the start and read only later: the program waits for room
  // as long as it takes, past the second the way out would wait.
  for (int after_ms : {300, 2000}) {
    cases.push_back({"a non-blocking pipe, full at the start, read from " + std::to_string(after_ms) + " ms on",
                     reader({}, true, 0, false, 0),
                     {"", 0, 4, State::kComplete, State::kComplete, 4, State::kComplete}});
    cases.back().reader.nonblocking = true;
    cases.back().reader.read_all_after_ms = after_ms;
  }
  const std::string console_gave_up = "close: the console took no output; gave up";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out_earlier_run(fixture, folder.path);
    RunResult result = test_support::run_program_into_pipe(folder.path, c.reader);
    const bool out_read = c.reader.read_all_after_ms >= 0;
    check_run(fixture, folder.path, result, out_read ? &result.out : nullptr, &c.expected);
    // Giving up is said of the console, unit 6, and only where the way out waited for it.
    const std::vector<std::string> lines = diagnostics_of(result.err).lines;
    const auto said = std::find(lines.begin(), lines.end(), console_gave_up);
    EXPECT_EQ(said != lines.end(), c.console_gave_up) << result.err;
    if (said != lines.end()) {
      ASSERT_NE(said + 1, lines.end()) << result.err;
      EXPECT_EQ(said[1], "apparent state: unit 6 (unnamed)") << result.err;
    }
    EXPECT_EQ(result.err.find("the file took no output"), std::string::npos) << result.err;
  }
}

// ---- files and folders the program may not write ----

std::vector<std::string> without_capabilities() {
  // Root passes every permission check; without its capabilities the file modes hold for it too.
  if (!is_root()) return {};
  return {"setpriv", "--bounding-set=-all", "--inh-caps=-all"};
}

// A run set up by hand: a refusal, an odd kind of file, closed standard streams.
struct Arranged {
  std::string what;                                    // the arrangement
  std::set<std::string> absent;                        // files the earlier run did not leave
  std::function<std::string(const TempDir&)> arrange;  // makes it; returns why it cannot, or ""
  std::function<void(const TempDir&)> undo;            // lifts it again, leaving regular files to check
  bool drop_capabilities;                              // run without root's capabilities
  Expected expected;                                   // how the run ends
  std::vector<std::string> before = {};                // words before the program (a shell, strace)
  std::string stdout_into = {};                        // the folder's file standard output goes to; empty: kept
  bool stdout_closed = false;                          // standard output is closed, so there is none to check
  std::string stderr_into = {};                        // the folder's file standard error goes to; empty: kept
  std::string last_line = {};                          // the diagnostic's last line; empty: not checked
};

// `row` whose diagnostic ends with `last_line`.
Arranged ending_with(Arranged row, std::string last_line) {
  row.last_line = std::move(last_line);
  return row;
}

// `row` with words before the program, and where its standard output and standard error go.
Arranged started(Arranged row, std::vector<std::string> before, std::string stdout_into = {},
                 bool stdout_closed = false, std::string stderr_into = {}) {
  row.before = std::move(before);
  row.stdout_into = std::move(stdout_into);
  row.stdout_closed = stdout_closed;
  row.stderr_into = std::move(stderr_into);
  return row;
}

void run_arranged(const Fixture& fixture, const std::vector<Arranged>& cases) {
  std::string skipped;
  for (const Arranged& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    lay_out_earlier_run(fixture, folder.path, c.absent);
    const std::string reason = c.arrange(folder);
    if (!reason.empty()) {
      skipped += c.what + ": " + reason + "\n";
      continue;
    }
    RunOptions options;
    if (c.drop_capabilities) options.prefix = without_capabilities();
    options.prefix.insert(options.prefix.end(), c.before.begin(), c.before.end());
    if (!c.stdout_into.empty()) options.stdout_path = folder.file(c.stdout_into);
    if (!c.stderr_into.empty()) {
      const std::vector<std::string> shell = shell_first("exec 2>'" + c.stderr_into + "'");
      options.prefix.insert(options.prefix.begin(), shell.begin(), shell.end());
    }
    options.timeout_seconds = 30;
    RunResult result = test_support::run_program(folder.path, options);
    c.undo(folder);
    std::string out = result.out;
    if (!c.stdout_into.empty()) {
      // What the run printed is checked as standard output; the file is then gone.
      out = read_file(options.stdout_path);
      ::unlink(options.stdout_path.c_str());
    }
    if (!c.stderr_into.empty()) {
      // Likewise what the run said, as standard error.
      result.err = read_file(folder.file(c.stderr_into));
      ::unlink(folder.file(c.stderr_into).c_str());
    }
    check_run(fixture, folder.path, result, c.stdout_closed ? nullptr : &out, &c.expected);
    if (!c.last_line.empty()) {
      const std::vector<std::string> lines = diagnostics_of(result.err).lines;
      EXPECT_EQ(lines.empty() ? std::string() : lines.back(), c.last_line) << result.err;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

void nothing(const TempDir&) {}

TEST(Refusals, AFileOrFolderThatMayNotBeWrittenEndsTheRunAndIsLeftAlone) {
  const Fixture& fixture = few_keys();
  const std::string page2 = fixture.pages[1];
  const std::string cant_write = "list output start: can't write file";
  auto chmod_file = [](std::string name, mode_t mode) {
    return [name, mode](const TempDir& folder) {
      return ::chmod(folder.file(name).c_str(), mode) == 0 ? std::string() : "chmod failed";
    };
  };
  auto no_arrangement = [](const TempDir&) { return std::string(); };
  const std::string same_as_out = "open: the same file as standard output";
  const std::string same_as_err = "open: the same file as standard error";
  const std::vector<Arranged> cases = {
      {"the name of page 2 is a folder", {page2},
       [page2](const TempDir& folder) {
         return ::mkdir(folder.file(page2).c_str(), 0755) == 0 ? std::string() : "mkdir failed";
       },
       nothing, false, {cant_write, kFailure, 1, State::kFolder, State::kCut, 2, State::kCut}},
      {"page 2 is immutable", {},
       [page2](const TempDir& folder) -> std::string {
         if (!is_root()) return "chattr +i needs root";
         if (std::system(("chattr +i '" + folder.file(page2) + "' 2>/dev/null").c_str()) != 0) {
           return "the file system of " + folder.path + " does not take chattr +i";
         }
         return "";
       },
       [page2](const TempDir& folder) { (void)std::system(("chattr -i '" + folder.file(page2) + "'").c_str()); },
       false, {cant_write, kFailure, 1, State::kUntouched, State::kCut, 2, State::kCut}},
      ending_with({"page 2 is read-only", {}, chmod_file(page2, 0444), nothing, true,
                   {cant_write, kFailure, 1, State::kUntouched, State::kCut, 2, State::kCut}},
                  page2 + " could be opened only for reading: Permission denied"),
      ending_with({"the index is read-only", {}, chmod_file(kIndex, 0444), nothing, true,
                   {cant_write, kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kCut}},
                  std::string(kIndex) + " could be opened only for reading: Permission denied"),
      {"the folder may not be written and pages 3 and 4 are new", {fixture.pages[2], fixture.pages[3]},
       [](const TempDir& folder) {
         return ::chmod(folder.path.c_str(), 0555) == 0 ? std::string() : "chmod failed";
       },
       [](const TempDir& folder) { ::chmod(folder.path.c_str(), 0700); }, true,
       {"open: Permission denied", kFailure, 2, State::kAbsent, State::kCut, 3, State::kCut}},
      ending_with({"the dictionary may be written but not read", {}, chmod_file(kDictionary, 0200),
                   [](const TempDir& folder) { ::chmod(folder.file(kDictionary).c_str(), 0644); }, true,
                   {"read start: can't read file", kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kCut}},
                  std::string(kDictionary) + " could be opened only for writing: Permission denied"),
      // halvok-kx > cindex.html: the index is refused before a byte of it is written.
      started({"standard output is cindex.html", {}, no_arrangement, nothing, false,
               {same_as_out, kFailure, 0, State::kUntouched, State::kAbsent, 0, State::kCut}},
              {}, kIndex),
      // halvok-kx > 1.htm: a page is found to be standard output before the first console line,
      // before any file is opened for writing.
      started({"standard output is page 1", {}, no_arrangement, nothing, false,
               {same_as_out, kFailure, 0, State::kAbsent, State::kUntouched, 0, State::kCut}},
              {}, fixture.pages[0]),
      // halvok-kx 2> cindex.html: likewise, and standard error gets no byte either, not even the
      // diagnostic: the failure is told by the status alone.
      started({"standard error is cindex.html", {}, no_arrangement, nothing, false,
               {"", kFailure, 0, State::kUntouched, State::kAbsent, 0, State::kCut, true}},
              {}, {}, false, kIndex),
      started({"standard error is page 1", {}, no_arrangement, nothing, false,
               {"", kFailure, 0, State::kAbsent, State::kUntouched, 0, State::kCut, true}},
              {}, {}, false, fixture.pages[0]),
  };
  run_arranged(fixture, cases);
}

// ---- closed standard streams, FIFOs and endless dictionaries ----

// The dictionary as a FIFO into which a child process writes `content`, then closes it, as a shell's
// writer does: its open waits for the program's read. Afterwards the FIFO makes way for the
// regular dictionary again.
std::pair<std::function<std::string(const TempDir&)>, std::function<void(const TempDir&)>> fifo_dictionary(
    const Fixture& fixture, std::string content) {
  auto writer = std::make_shared<pid_t>(-1);
  auto arrange = [writer, content](const TempDir& folder) -> std::string {
    const std::string path = folder.file(kDictionary);
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0644) != 0) return "mkfifo failed";
    *writer = ::fork();
    if (*writer == 0) {
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      std::string_view left = content;
      while (!left.empty()) {
        const ssize_t r = ::write(fd, left.data(), left.size());
        if (r <= 0) _exit(1);
        left.remove_prefix(static_cast<std::size_t>(r));
      }
      _exit(0);
    }
    return *writer > 0 ? "" : "fork failed";
  };
  auto undo = [writer, &fixture](const TempDir& folder) {
    if (*writer > 0) {
      ::kill(*writer, SIGKILL);
      ::waitpid(*writer, nullptr, 0);
    }
    ::unlink(folder.file(kDictionary).c_str());
    write_file(folder.file(kDictionary), fixture.dictionary);
  };
  return {arrange, undo};
}

// The index as a FIFO that nobody reads, full before the program starts. Afterwards it makes way
// for a regular file holding what the program put into the FIFO.
std::pair<std::function<std::string(const TempDir&)>, std::function<void(const TempDir&)>> full_fifo_index() {
  struct Held {
    int fd = -1;             // this process's end of the FIFO
    std::size_t filled = 0;  // bytes it put in
  };
  auto held = std::make_shared<Held>();
  auto arrange = [held](const TempDir& folder) -> std::string {
    const std::string path = folder.file(kIndex);
    ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0644) != 0) return "mkfifo failed";
    held->fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (held->fd < 0) return "cannot open the FIFO";
    const std::string filler(4096, 'x');
    for (ssize_t r; (r = ::write(held->fd, filler.data(), filler.size())) > 0;) {
      held->filled += static_cast<std::size_t>(r);
    }
    return "";
  };
  auto undo = [held](const TempDir& folder) {
    std::string content;
    char chunk[65536];
    for (ssize_t r; (r = ::read(held->fd, chunk, sizeof chunk)) > 0;) {
      content.append(chunk, static_cast<std::size_t>(r));
    }
    ::close(held->fd);
    ::unlink(folder.file(kIndex).c_str());
    write_file(folder.file(kIndex), content.substr(std::min(held->filled, content.size())));
  };
  return {arrange, undo};
}

TEST(OddStarts, ClosedStreamsFifosAndEndlessDictionariesEndTheRunAsTheyShould) {
  const Fixture& fixture = few_keys();
  const std::string page2 = fixture.pages[1];
  auto no_arrangement = [](const TempDir&) { return std::string(); };
  // The header and ten entry lines: the reading phase meets the end of the file.
  std::size_t end = 0;
  for (int line = 0; line < 11; ++line) end = fixture.dictionary.find('\n', end) + 1;
  const std::string short_dictionary = fixture.dictionary.substr(0, end);
  auto short_dictionary_in_place = [short_dictionary](const TempDir& folder) {
    write_file(folder.file(kDictionary), short_dictionary);
    return std::string();
  };
  auto short_dictionary_unchanged = [&fixture, short_dictionary](const TempDir& folder) {
    EXPECT_EQ(read_file(folder.file(kDictionary)), short_dictionary) << "the dictionary was changed";
    write_file(folder.file(kDictionary), fixture.dictionary);
  };
  const auto fifo_short = fifo_dictionary(fixture, short_dictionary);
  const auto fifo_full = fifo_dictionary(fixture, fixture.dictionary);
  const auto fifo_no_line_end = fifo_dictionary(fixture, fixture.dictionary.substr(0, fixture.dictionary.size() - 1));
  const auto fifo_index = full_fifo_index();
  const Expected complete = {"", 0, 4, State::kComplete, State::kComplete, 4, State::kComplete};
  const Expected end_of_file = {"fmt: end of file", kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kCut};
  const std::vector<Arranged> cases = {
      // A closed standard stream is no place for a file: output to it fails, a diagnostic to it is lost.
      // A closed standard output fails at its first line, before any file of the run is opened.
      started({"halvok-kx >&-", {}, no_arrangement, nothing, false,
               {"lio: Bad file descriptor", kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kAbsent}},
              shell_first("exec >&-"), {}, true),
      started({"halvok-kx 2>&- with a dictionary ten lines long", {}, short_dictionary_in_place,
               short_dictionary_unchanged, false,
               {"", kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kCut, true}},
              shell_first("exec 2>&-")),
      started({"halvok-kx 2>&- with the name of page 2 a folder", {page2},
               [page2](const TempDir& folder) {
                 return ::mkdir(folder.file(page2).c_str(), 0755) == 0 ? std::string() : "mkdir failed";
               },
               nothing, false, {"", kFailure, 1, State::kFolder, State::kCut, 2, State::kCut, true}},
              shell_first("exec 2>&-")),
      started({"halvok-kx <&- >&- 2>&-", {}, no_arrangement, nothing, false,
               {"", kFailure, 0, State::kUntouched, State::kUntouched, 0, State::kAbsent, true}},
              shell_first("exec <&- >&- 2>&-"), {}, true),
      // A FIFO dictionary is read to its end, which comes when its writer closes it.
      {"the dictionary is a FIFO given ten lines", {}, fifo_short.first, fifo_short.second, false, end_of_file},
      {"the dictionary is a FIFO given it all", {}, fifo_full.first, fifo_full.second, false, complete},
      {"the dictionary is a FIFO given it all but the last line end", {}, fifo_no_line_end.first,
       fifo_no_line_end.second, false, complete},
      // An index that is a FIFO, full and unread: refused at its first write, before a byte goes to it.
      {"the index is a full FIFO nobody reads", {kIndex}, fifo_index.first, fifo_index.second, false,
       {"open: not a regular file (a FIFO)", kFailure, 0, State::kUntouched, State::kCut, 0, State::kCut}},
      // A dictionary without end: Ctrl-C still ends the run.
      started({"the dictionary is /dev/zero; SIGINT", {},
               [](const TempDir& folder) {
                 ::unlink(folder.file(kDictionary).c_str());
                 return ::symlink("/dev/zero", folder.file(kDictionary).c_str()) == 0 ? std::string()
                                                                                       : "symlink failed";
               },
               [&fixture](const TempDir& folder) {
                 ::unlink(folder.file(kDictionary).c_str());
                 write_file(folder.file(kDictionary), fixture.dictionary);
               },
               false, {"Interrupt", kStopped, 0, State::kUntouched, State::kUntouched, 0, State::kCut}},
              strace({kDictionary}, {"signal=none", "inject=read:signal=SIGINT:when=20"})),
  };
  run_arranged(fixture, cases);
}

// ---- a full disk ----

// Mounts a size-limited file system in a private mount namespace, copies a seed folder onto
// it, runs the program and copies what the file system holds out again.
// $1 mount options, $2 mount point, $3 seed folder, $4 working folder, $5 where to save; last the program.
const char* const kOnSmallFileSystem = R"(for program do :; done
mount -t tmpfs -o "$1" halvok-test "$2" || exit 125
cp -a "$3/." "$2/" || exit 125
cd "$4" || exit 125
"$program"
status=$?
cp -a "$2/." "$5/" || exit 125
exit $status)";

TEST(FullDisk, EndsTheRunWithADiagnosticAndCutsEveryFile) {
  struct Case {
    const char* what;               // what runs out
    const Fixture& (*fixture)();    // the dictionary and its files
    std::string on_small;           // the one file on the small file system; empty: the whole folder is on it
    std::string mount_options;      // of the small file system; empty: standard output is /dev/full instead
    int earlier_pages;              // pages the earlier run left, the first ones; -1 for all
    Expected expected;              // how the run ends
  };
  const std::string no_space = "No space left on device";
  const std::vector<Case> cases = {
      {"space, for the index", many_keys, kIndex, "size=4k", -1,
       {"close: " + no_space, kFailure, 200, State::kComplete, State::kCut, 200, State::kCut}},
      {"space, for page 50", many_keys, many_keys().pages[49], "size=8k", -1,
       {"close: " + no_space, kFailure, 49, State::kCut, State::kCut, 51, State::kCut}},
      // The root, the dictionary, the read-me page, the index, the scratch file and 30 pages.
      {"inodes, for page 31", many_keys, "", "size=64m,nr_inodes=35", 20,
       {"open: " + no_space, kFailure, 30, State::kAbsent, State::kCut, 31, State::kCut}},
      {"space, for standard output on /dev/full", few_keys, "", "", -1,
       {"lio: " + no_space, kFailure, 0, State::kCut, State::kCut, 1, State::kAbsent}},
  };
  const bool can_mount = is_root() && std::system("unshare -m true >/dev/null 2>&1") == 0;
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fixture& fixture = c.fixture();
    TempDir folder;
    std::set<std::string> absent;
    if (c.earlier_pages >= 0) {
      for (std::size_t k = static_cast<std::size_t>(c.earlier_pages); k < fixture.pages.size(); ++k) {
        absent.insert(fixture.pages[k]);
      }
    }
    if (c.mount_options.empty()) {
      lay_out_earlier_run(fixture, folder.path, absent);
      RunOptions options;
      options.stdout_path = "/dev/full";
      RunResult result = test_support::run_program(folder.path, options);
      check_run(fixture, folder.path, result, nullptr, &c.expected);
      continue;
    }
    if (!can_mount) {
      skipped += std::string(c.what) + ": mounting a small file system needs root and mount namespaces\n";
      continue;
    }
    TempDir seed;
    TempDir saved;
    const std::string mount_point = folder.file(c.on_small.empty() ? "work" : "small");
    ASSERT_EQ(::mkdir(mount_point.c_str(), 0755), 0);
    std::string files;  // where the files are once the run is over
    if (c.on_small.empty()) {
      lay_out_earlier_run(fixture, seed.path, absent);
      files = saved.path;
    } else {
      absent.insert(c.on_small);
      lay_out_earlier_run(fixture, folder.path, absent);
      ASSERT_EQ(::symlink(("small/" + c.on_small).c_str(), folder.file(c.on_small).c_str()), 0);
      files = folder.path;
    }
    RunOptions options;
    options.prefix = {"unshare", "-m", "sh", "-c", kOnSmallFileSystem, "sh", c.mount_options, mount_point,
                      seed.path, c.on_small.empty() ? mount_point : folder.path, saved.path};
    RunResult result = test_support::run_program(folder.path, options);
    ASSERT_NE(result.status, 125) << "the small file system could not be set up\n" << result.err;
    if (!c.on_small.empty()) {
      ASSERT_EQ(::unlink(folder.file(c.on_small).c_str()), 0);
      if (test_support::exists(saved.file(c.on_small))) {
        write_file(folder.file(c.on_small), read_file(saved.file(c.on_small)));
      }
    }
    check_run(fixture, files, result, &result.out, &c.expected);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace

// The command line: --help and --version answer and touch no file; every other argument is
// ignored. Whole runs of the program in a temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using test_support::read_file;
using test_support::run_program;
using test_support::split_lines;
using test_support::TempDir;
using test_support::write_file;

constexpr int kEntries = 26404;
constexpr int kFailure = 2;

// Every file of a folder with its content.
std::map<std::string, std::string> snapshot(const TempDir& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : test_support::list_folder(folder.path)) files[name] = read_file(folder.file(name));
  return files;
}

// The command line as one text, for the failure messages.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// A dictionary of one key, 20000, and an earlier run's index and scratch file beside it.
void fill_folder(const TempDir& folder) {
  std::string text = "26404  tiny\n";
  for (int k = 1; k <= kEntries; ++k) text += "20000 x\n";
  write_file(folder.file("halvok-kx.txt"), text);
  write_file(folder.file("cindex.html"), "an earlier index, longer than a new one would be ...\n");
  write_file(folder.file("filename.txt"), "19968.htm\n");
}

test_support::RunResult run_with(const TempDir& folder, std::vector<std::string> args, std::string stdout_path = {}) {
  test_support::RunOptions options;
  options.args = std::move(args);
  options.stdout_path = std::move(stdout_path);
  return run_program(folder.path, options);
}

TEST(CommandLine, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> args;  // the command line
    bool with_dictionary;           // run where a dictionary and an earlier site are
  };
  const Case cases[] = {
      {{"--help"}, true},  {{"--help"}, false},  {{"--version"}, true},
      {{"--version"}, false}, {{"input.txt", "--help"}, true}, {{"--version", "--help"}, true},
  };
  for (const Case& c : cases) {
    const std::string what = joined(c.args) + (c.with_dictionary ? " beside a dictionary" : " in an empty folder");
    TempDir folder;
    if (c.with_dictionary) fill_folder(folder);
    const auto before = snapshot(folder);
    auto result = run_with(folder, c.args);
    EXPECT_EQ(result.status, 0) << what;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_EQ(snapshot(folder), before) << what;
  }
}

TEST(CommandLine, HelpSaysWhatTheProgramReadsWritesAndReturns) {
  TempDir folder;
  auto result = run_with(folder, {"--help"});
  ASSERT_EQ(result.status, 0);
  const std::vector<std::string> lines = split_lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Usage: halvok-kx");
  EXPECT_EQ(result.out.back(), '\n');
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  for (const char* needed : {"halvok-kx.txt", "cindex.html", "filename.txt", ".htm", "--help", "--version",
                             "  0  ", "  1  ", "  2  ", "man halvok-kx"}) {
    EXPECT_NE(result.out.find(needed), std::string::npos) << "the help does not mention " << needed;
  }
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  TempDir folder;
  auto result = run_with(folder, {"--version"});
  ASSERT_EQ(result.status, 0);
  const std::vector<std::string> lines = split_lines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "halvok-kx " HALVOK_VERSION);
  EXPECT_EQ(lines[1], "Copyright (c) 2026 the halvok-kx authors");
}

TEST(CommandLine, AFailedWriteOfHelpOrVersionIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    TempDir folder;
    fill_folder(folder);
    const auto before = snapshot(folder);
    auto result = run_with(folder, {option}, "/dev/full");
    EXPECT_EQ(result.status, kFailure) << option;
    EXPECT_EQ(result.err, "halvok-kx: cannot write to standard output: No space left on device\n") << option;
    EXPECT_EQ(snapshot(folder), before) << option;
  }
}

TEST(CommandLine, EveryOtherArgumentIsIgnored) {
  const std::vector<std::string> command_lines[] = {
      {"-h"}, {"-V"}, {"--he"}, {"--help=yes"}, {"--HELP"}, {"help"}, {"--", "--help"}, {"input.txt", "-x"},
  };
  for (const auto& args : command_lines) {
    const std::string what = joined(args);
    TempDir folder;
    fill_folder(folder);
    auto result = run_with(folder, args);
    EXPECT_EQ(result.status, 0) << what << ": " << result.err;
    EXPECT_EQ(result.err, "") << what;
    const std::vector<std::string> out = split_lines(result.out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kEntries + 2)) << what;
    EXPECT_EQ(out.back(), " All files have been written. Bye!!") << what;
    EXPECT_EQ(read_file(folder.file("filename.txt")), "20000.htm\n") << what;
    EXPECT_EQ(split_lines(read_file(folder.file("cindex.html")))[1], "<a href=\"20000.htm\">&#20000;</a> ") << what;
  }
}

}  // namespace

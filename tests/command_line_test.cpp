// The command line: --help, -h and --version, or a start of either long name, answer and
// touch no file; one folder, or one path to a halvok-kx.txt, converts in that folder; every
// other argument is refused before anything is opened. Whole runs of the program in a
// temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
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

// The count the program demands, as its message about a header line and 26404 entry lines shows.
// The header texts and the expected message spell the number out, so they must change together
// with this constant.
constexpr int kEntries = 26404;
// The exit status of refusals, failed writes, a folder that cannot be entered and a missing
// dictionary. It is distinct from 1, which a check returns when files would change.
constexpr int kFailure = 2;
// How every refusal of the command line ends its one line.
constexpr const char kTakes[] =
    "; it takes a folder or a path to halvok-kx.txt, or no argument (see halvok-kx --help)\n";

// Every file of a folder with its content.
std::map<std::string, std::string> snapshot(const TempDir& folder) {
  // Keyed by name, so two snapshots compare equal whatever order the folder was listed in, and a
  // file added, removed or rewritten makes them differ.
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

// A dictionary of one key, 20000, an earlier run's index and scratch file beside it, and the read-me page: a complete
// run there says nothing on standard error, and would tell of a read-me page missing in another folder.
void fill_folder(const TempDir& folder) {
  write_file(folder.file("halvok_readme.htm"), "<html>read me</html>\n");
  std::string text = "26404  tiny\n";
  // Repeating one key lets a full-length dictionary yield a single page, 20000.htm. That is why
  // the check test counts just 3 files and filename.txt ends up with one line.
  for (int k = 1; k <= kEntries; ++k) text += "20000 x\n";
  write_file(folder.file("halvok-kx.txt"), text);
  write_file(folder.file("cindex.html"), "an earlier index, longer than a new one would be ...\n");
  // Names another page than the dictionary does, so a conversion has to change this file. A run
  // that should touch nothing is caught by the snapshot, and expect_converted cannot pass on the
  // old content.
  write_file(folder.file("filename.txt"), "19968.htm\n");
}

// The folder becomes the program's working directory, so relative arguments in the cases are
// resolved against it.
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
  // Help and version win over arguments that would be refused alone: '-x' is an unknown option,
  // two names are too many, and '--vers=x' gives a value to an option that takes none, yet each
  // succeeds once help is also asked for.
  const Case cases[] = {
      {{"--help"}, true},  {{"--help"}, false},  {{"--version"}, true},
      {{"--version"}, false}, {{"input.txt", "--help"}, true}, {{"--version", "--help"}, true},
      {{"-h"}, true}, {{"-h"}, false}, {{"-x", "-h"}, true}, {{"one", "two", "--help"}, true},
      {{"--he"}, true}, {{"--vers"}, true}, {{"--vers=x", "--h"}, true},
  };
  for (const Case& c : cases) {
    const std::string what = joined(c.args) + (c.with_dictionary ? " beside a dictionary" : " in an empty folder");
    TempDir folder;
    if (c.with_dictionary) fill_folder(folder);
    // Taken after the folder is filled and before the run. In an empty folder it is an empty map,
    // which still detects a stray file, such as the empty halvok-kx.txt that a conversion creates
    // when there is none.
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
  EXPECT_EQ(lines.front(), "Usage: halvok-kx [--prune] [--quiet] [FOLDER | PATH/halvok-kx.txt]");
  EXPECT_EQ(lines.back(), "Report bugs to: maintainers@halvok-kx.org");
  // Checked on the raw output, because the split lines no longer show whether the last one was
  // ended.
  EXPECT_EQ(result.out.back(), '\n');
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  // One entry spans a line break, so the search below runs over the whole output and not line by
  // line. Rewrapping that sentence of the help text makes this test fail.
  for (const char* needed : {"halvok-kx.txt", "cindex.html", "filename.txt", ".htm", "--help", "-h,", "--version",
                             "FOLDER", "refused", "  0  ", "  1  ", "  2  ", "man halvok-kx", "--prune", "stale page",
                             "no\nother file is ever removed", "--ch is --check", "--prune=yes is refused",
                             "-q, --quiet", "did you mean --check?"}) {
    EXPECT_NE(result.out.find(needed), std::string::npos) << "the help does not mention " << needed;
  }
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  TempDir folder;
  auto result = run_with(folder, {"--version"});
  ASSERT_EQ(result.status, 0);
  const std::vector<std::string> lines = split_lines(result.out);
  // Must be an ASSERT: the lines below index the first two elements, and a shorter output would be
  // read past its end.
  ASSERT_GE(lines.size(), 2u);
  // Adjacent literals are joined at compile time, so HALVOK_VERSION has to be defined as a string
  // literal.
  EXPECT_EQ(lines[0], "halvok-kx " HALVOK_VERSION);
  EXPECT_EQ(lines[1], "Copyright (c) 2026 the halvok-kx authors");
}

// A start of a long option's name is that option: the help, the version, a check and a quiet
// check answer as the whole names do.
TEST(CommandLine, AnAbbreviatedLongOptionIsTheOption) {
  // One folder serves all four runs because none of them may write; the single comparison at the
  // end covers them together.
  TempDir folder;
  fill_folder(folder);
  const auto before = snapshot(folder);
  auto help = run_with(folder, {"--he"});
  EXPECT_EQ(help.status, 0);
  const std::vector<std::string> help_lines = split_lines(help.out);
  ASSERT_GE(help_lines.size(), 2u);
  EXPECT_EQ(help_lines.front(), "Usage: halvok-kx [--prune] [--quiet] [FOLDER | PATH/halvok-kx.txt]");
  EXPECT_EQ(help_lines.back(), "Report bugs to: maintainers@halvok-kx.org");
  auto version = run_with(folder, {"--vers"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(split_lines(version.out).front(), "halvok-kx " HALVOK_VERSION);
  auto check = run_with(folder, {"--ch"});
  // Status 1 means that files would change. The folder has no 20000.htm, hence 'create', while the
  // index and scratch file exist with other content, hence 'write'.
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.out,
            "create 20000.htm\n"
            "write  cindex.html\n"
            "write  filename.txt\n"
            "3 of 3 files would change\n");
  auto quiet_check = run_with(folder, {"--qu", "--ch"});
  // Quiet drops the listing but keeps the status, so a script can still learn that files would
  // change.
  EXPECT_EQ(quiet_check.status, 1) << quiet_check.err;
  EXPECT_EQ(quiet_check.out, "");
  EXPECT_EQ(snapshot(folder), before);
}

TEST(CommandLine, AFailedWriteOfHelpOrVersionIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    TempDir folder;
    fill_folder(folder);
    const auto before = snapshot(folder);
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the program sees the
    // error only if it checks the result of writing or flushing its output.
    auto result = run_with(folder, {option}, "/dev/full");
    EXPECT_EQ(result.status, kFailure) << option;
    EXPECT_EQ(result.err, "halvok-kx: cannot write to standard output: No space left on device\n") << option;
    EXPECT_EQ(snapshot(folder), before) << option;
  }
}

// Whether a run converted the tiny dictionary of fill_folder in `folder`.
void expect_converted(const TempDir& folder, const std::string& what) {
  EXPECT_EQ(read_file(folder.file("filename.txt")), "20000.htm\n") << what;
  // Element 1 is the first link, as element 0 is the index's header line. The blank after the
  // closing tag belongs to the link line.
  EXPECT_EQ(split_lines(read_file(folder.file("cindex.html")))[1], "<a href=\"20000.htm\">&#20000;</a> ") << what;
  EXPECT_TRUE(test_support::exists(folder.file("20000.htm"))) << what;
}

TEST(CommandLine, AnyOtherArgumentOrMoreThanOneIsRefusedAndTouchesNothing) {
  struct Case {
    std::vector<std::string> args;  // the command line, run beside a dictionary and a file notes.txt
    std::string why;                // the refusal's line up to kTakes
  };
  // Options are judged before the number and kind of paths: 'input.txt -x' reports '-x'. A value
  // is refused under the option's full name, so '--vers=x' mentions '--version'. '--=x' has an
  // empty name and gets no suggestion. '--' itself is not counted, so '-- . .' is still two
  // arguments.
  const Case cases[] = {
      {{"-V"}, "unknown option '-V' (did you mean --version?)"},
      {{"--helpx"}, "unknown option '--helpx' (did you mean --help?)"},
      {{"--chek"}, "unknown option '--chek' (did you mean --check?)"},
      {{"--help=yes"}, "option with a value '--help=yes' ('--help' takes no value)"},
      {{"--vers=x"}, "option with a value '--vers=x' ('--version' takes no value)"},
      {{"--pr="}, "option with a value '--pr=' ('--prune' takes no value)"},
      {{"--=x"}, "unknown option '--=x'"},
      {{"--HELP"}, "unknown option '--HELP' (did you mean --help?)"},
      {{"-"}, "unknown option '-'"},
      {{"input.txt", "-x"}, "unknown option '-x'"},
      {{".", "."}, "more than one argument"},
      {{"halvok-kx.txt", "notes.txt"}, "more than one argument"},
      {{"--", ".", "."}, "more than one argument"},
      {{"notes.txt"}, "'notes.txt' is neither a folder nor a file named halvok-kx.txt"},
      {{"--", "notes.txt"}, "'notes.txt' is neither a folder nor a file named halvok-kx.txt"},
      {{"halvok-kx.txt.bak"}, "'halvok-kx.txt.bak' is neither a folder nor a file named halvok-kx.txt"},
      {{"notes.txt/halvok-kx.txt"}, "'notes.txt/halvok-kx.txt' is neither a folder nor a file named halvok-kx.txt"},
  };
  for (const Case& c : cases) {
    const std::string what = joined(c.args);
    TempDir folder;
    fill_folder(folder);
    write_file(folder.file("notes.txt"), "not a dictionary\n");
    // This file and notes.txt really exist, so their refusal comes from the name and not from a
    // missing file. A name that merely begins with halvok-kx.txt is not enough.
    write_file(folder.file("halvok-kx.txt.bak"), "not a dictionary\n");
    const auto before = snapshot(folder);
    auto result = run_with(folder, c.args);
    EXPECT_EQ(result.status, kFailure) << what;
    EXPECT_EQ(result.err, "halvok-kx: " + c.why + kTakes) << what;
    EXPECT_EQ(result.out, "") << what;
    EXPECT_EQ(snapshot(folder), before) << what;
  }
}

TEST(CommandLine, AFolderOrAPathToItsDictionaryConvertsThereAndNothingHere) {
  struct Case {
    std::string where;  // the argument after the dictionary's folder, "" for the folder itself
    bool after_dashes;  // given after "--"
    bool relative;      // the folder given relative to the working directory
  };
  const Case cases[] = {
      {"", false, false}, {"/", false, false}, {"", true, false}, {"/halvok-kx.txt", false, false},
      {"/halvok-kx.txt", true, false}, {"", false, true}, {"/halvok-kx.txt", false, true}, {"/./", false, true},
  };
  for (const Case& c : cases) {
    // The program runs in this empty folder and is pointed at the other one, so anything written
    // to the working directory by mistake shows up in the last check of the loop.
    TempDir here;
    TempDir there;
    fill_folder(there);
    // The relative form takes the last component of the path: /tmp/abc becomes ../abc, and with
    // '/./' appended ../abc/./. It relies on both temporary folders having the same parent and on
    // a path without a trailing slash.
    const std::string path =
        (c.relative ? "../" + there.path.substr(there.path.rfind('/') + 1) : there.path) + c.where;
    std::vector<std::string> args;
    if (c.after_dashes) args.push_back("--");
    args.push_back(path);
    const std::string what = joined(args);
    auto result = run_with(here, args);
    EXPECT_EQ(result.status, 0) << what << ": " << result.err;
    EXPECT_EQ(result.err, "") << what;
    const std::vector<std::string> out = split_lines(result.out);
    // 26404 + 2 = 26406 lines. It is an ASSERT so that back() below is not called on an empty
    // vector.
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kEntries + 2)) << what;
    EXPECT_EQ(out.back(), " All files have been written. Bye!!") << what;
    expect_converted(there, what);
    EXPECT_TRUE(test_support::list_folder(here.path).empty()) << what;
  }
}

// A folder is a folder whatever its name: one named halvok-kx.txt converts inside it.
TEST(CommandLine, AFolderNamedLikeTheDictionaryConvertsInside) {
  TempDir here;
  const std::string inside = here.file("halvok-kx.txt");
  // create_directory returns true only if it made the directory, so the test stops here when the
  // setup failed.
  ASSERT_TRUE(std::filesystem::create_directory(inside));
  std::string text = "26404  tiny\n";
  for (int k = 1; k <= kEntries; ++k) text += "20000 x\n";
  write_file(inside + "/halvok-kx.txt", text);
  auto result = run_with(here, {inside});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(test_support::exists(inside + "/20000.htm"));
  EXPECT_TRUE(test_support::exists(inside + "/cindex.html"));
  // The directory must remain the sole item beside itself: pages written next to it would mean
  // that it was taken for the dictionary file.
  EXPECT_EQ(test_support::list_folder(here.path), std::vector<std::string>{"halvok-kx.txt"});
}

TEST(CommandLine, TheDictionaryOfTheWorkingDirectoryByNameConvertsHere) {
  TempDir folder;
  fill_folder(folder);
  auto result = run_with(folder, {"halvok-kx.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  expect_converted(folder, "halvok-kx.txt");
}

TEST(CommandLine, AMissingDictionaryInAnExistingFolderIsCreatedThere) {
  TempDir here;
  TempDir there;
  auto result = run_with(here, {there.file("halvok-kx.txt")});
  EXPECT_EQ(result.status, kFailure);
  // The messages give the bare file name although the argument held a full path.
  EXPECT_EQ(result.err,
            "fmt: end of file\n"
            "apparent state: unit 1 named halvok-kx.txt\n"
            "halvok-kx.txt did not exist and was created empty\n"
            "halvok-kx.txt must hold a header line and 26404 entry lines\n");
  // The run stops before any index or scratch file is made; the empty dictionary is all it leaves.
  EXPECT_EQ(test_support::list_folder(there.path), std::vector<std::string>{"halvok-kx.txt"});
  EXPECT_EQ(read_file(there.file("halvok-kx.txt")), "");
  EXPECT_TRUE(test_support::list_folder(here.path).empty());
}

TEST(CommandLine, AFolderThatCannotBeEnteredFailsWithTheSystemsReason) {
  struct Case {
    std::string argument;  // given in a folder holding only an empty folder "empty"
    std::string line;      // the diagnostic
  };
  // A name that does not exist is treated as a folder to enter, unlike the existing notes.txt,
  // which is refused by name. When the path ends in halvok-kx.txt, that name is cut off and the
  // slash stays, giving 'missing/'. An empty argument is also tried as a folder and not taken as
  // no argument.
  const Case cases[] = {
      {"missing", "halvok-kx: cannot enter the folder 'missing': No such file or directory\n"},
      {"missing/halvok-kx.txt", "halvok-kx: cannot enter the folder 'missing/': No such file or directory\n"},
      {"empty/missing/", "halvok-kx: cannot enter the folder 'empty/missing/': No such file or directory\n"},
      {"", "halvok-kx: cannot enter the folder '': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    TempDir here;
    // Gives 'empty/missing/' an existing parent, so only its last component is absent. The final
    // check shows that the program did not create it.
    std::filesystem::create_directory(here.file("empty"));
    auto result = run_with(here, {c.argument});
    EXPECT_EQ(result.status, kFailure) << c.argument;
    EXPECT_EQ(result.err, c.line) << c.argument;
    EXPECT_EQ(result.out, "") << c.argument;
    EXPECT_EQ(test_support::list_folder(here.path), std::vector<std::string>{"empty"}) << c.argument;
    EXPECT_TRUE(test_support::list_folder(here.file("empty")).empty()) << c.argument;
  }
}

}  // namespace

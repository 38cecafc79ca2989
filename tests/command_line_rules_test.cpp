// The command line's rules, decided from the arguments alone: which answer, which refusal and
// its words, which path to go to.
#include "entry/command_line.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using command_line::Action;

const char* name_of(Action action) {
  switch (action) {
    case Action::kHelp: return "help";
    case Action::kVersion: return "version";
    case Action::kRefuse: return "refuse";
    case Action::kRunHere: return "run here";
    case Action::kGoTo: return "go to";
  }
  return "?";
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(CommandLineRules, DecideEachCommandLine) {
  struct Case {
    std::vector<std::string> args;  // the arguments after the program's name
    Action action;                  // what the program does
    std::string reason;             // the refusal's words
    std::string argument;           // the argument refused, or the path gone to
    bool prune;                     // a conversion that removes the stale pages
  };
  const std::vector<Case> cases = {
      {{}, Action::kRunHere, "", "", false},
      {{"--help"}, Action::kHelp, "", "", false},
      {{"-h"}, Action::kHelp, "", "", false},
      {{"--version"}, Action::kVersion, "", "", false},
      // The first of the answers counts, and it counts whatever else is on the line.
      {{"--version", "--help"}, Action::kVersion, "", "", false},
      {{"a", "b", "-x", "-h"}, Action::kHelp, "", "", false},
      // One operand: a folder or a path, whatever it is called.
      {{"some folder"}, Action::kGoTo, "", "some folder", false},
      {{"sub/halvok-kx.txt"}, Action::kGoTo, "", "sub/halvok-kx.txt", false},
      {{""}, Action::kGoTo, "", "", false},
      // After "--" every argument is an operand, even one that begins with '-'.
      {{"--", "-odd"}, Action::kGoTo, "", "-odd", false},
      {{"--", "--help"}, Action::kGoTo, "", "--help", false},
      {{"--", "--version"}, Action::kGoTo, "", "--version", false},
      {{"--", "--"}, Action::kGoTo, "", "--", false},
      {{"--"}, Action::kRunHere, "", "", false},
      {{"folder", "--"}, Action::kGoTo, "", "folder", false},
      // Unknown options: the first is named, before any count of the operands.
      {{"-x"}, Action::kRefuse, "unknown option", "-x", false},
      {{"-"}, Action::kRefuse, "unknown option", "-", false},
      {{"--helpful"}, Action::kRefuse, "unknown option", "--helpful", false},
      {{"-x", "-y"}, Action::kRefuse, "unknown option", "-x", false},
      {{"a", "b", "-x"}, Action::kRefuse, "unknown option", "-x", false},
      {{"-x", "--", "-y"}, Action::kRefuse, "unknown option", "-x", false},
      // More than one operand.
      {{"a", "b"}, Action::kRefuse, "more than one argument", "", false},
      {{"a", "--", "b"}, Action::kRefuse, "more than one argument", "", false},
      {{"--", "-a", "-b"}, Action::kRefuse, "more than one argument", "", false},
      // --prune asks for a conversion that removes the stale pages; it may stand anywhere before "--".
      {{"--prune"}, Action::kRunHere, "", "", true},
      {{"--prune", "--prune"}, Action::kRunHere, "", "", true},
      {{"--prune", "site"}, Action::kGoTo, "", "site", true},
      {{"site", "--prune"}, Action::kGoTo, "", "site", true},
      {{"--prune", "--", "-odd"}, Action::kGoTo, "", "-odd", true},
      {{"--", "--prune"}, Action::kGoTo, "", "--prune", false},
      {{"site", "--", "--prune"}, Action::kRefuse, "more than one argument", "", false},
      {{"--prune", "--help"}, Action::kHelp, "", "", false},
      {{"--version", "--prune"}, Action::kVersion, "", "", false},
      {{"--prune", "-x"}, Action::kRefuse, "unknown option", "-x", false},
      {{"--prune=yes"}, Action::kRefuse, "option with a value", "--prune=yes", false},
      {{"-prune"}, Action::kRefuse, "unknown option", "-prune", false},
      {{"--prune", "a", "b"}, Action::kRefuse, "more than one argument", "", false},
  };
  for (const Case& c : cases) {
    const command_line::Decision decision = command_line::decide(c.args);
    EXPECT_STREQ(name_of(decision.action), name_of(c.action)) << joined(c.args);
    EXPECT_EQ(decision.reason, c.reason) << joined(c.args);
    EXPECT_EQ(decision.argument, c.argument) << joined(c.args);
    EXPECT_EQ(decision.prune, c.prune) << joined(c.args);
  }
}

TEST(CommandLineRules, CheckMakesTheRunACheckWhereverItStandsBeforeTheOperands) {
  struct Case {
    std::vector<std::string> args;  // the arguments after the program's name
    Action action;                  // what the program does
    std::string argument;           // the path gone to
    bool check;                     // the run is a check
  };
  const std::vector<Case> cases = {
      {{"--check"}, Action::kRunHere, "", true},
      {{"--check", "site"}, Action::kGoTo, "site", true},
      {{"site", "--check"}, Action::kGoTo, "site", true},
      {{"site"}, Action::kGoTo, "site", false},
      {{"--", "--check"}, Action::kGoTo, "--check", false},
      {{"--check", "--help"}, Action::kHelp, "", false},
  };
  for (const Case& c : cases) {
    const command_line::Decision decision = command_line::decide(c.args);
    EXPECT_STREQ(name_of(decision.action), name_of(c.action)) << joined(c.args);
    EXPECT_EQ(decision.argument, c.argument) << joined(c.args);
    EXPECT_EQ(decision.check, c.check) << joined(c.args);
  }
}

// One command line and everything the answer says.
struct Row {
  std::vector<std::string> args;  // the arguments after the program's name
  Action action;                  // what the program does
  std::string reason;             // the refusal's words
  std::string argument;           // the argument refused, or the path gone to
  std::string note;               // what the refusal adds about the argument
  bool prune;                     // a conversion that removes the stale pages
  bool check;                     // the run is a check
  bool quiet = false;             // nothing on standard output
};

void expect_rows(const std::vector<Row>& rows, std::span<const command_line::LongOption> long_options) {
  for (const Row& row : rows) {
    const command_line::Decision decision = command_line::decide(row.args, long_options);
    EXPECT_STREQ(name_of(decision.action), name_of(row.action)) << joined(row.args);
    EXPECT_EQ(decision.reason, row.reason) << joined(row.args);
    EXPECT_EQ(decision.argument, row.argument) << joined(row.args);
    EXPECT_EQ(decision.note, row.note) << joined(row.args);
    EXPECT_EQ(decision.prune, row.prune) << joined(row.args);
    EXPECT_EQ(decision.check, row.check) << joined(row.args);
    EXPECT_EQ(decision.quiet, row.quiet) << joined(row.args);
  }
}

TEST(CommandLineRules, ALongOptionMayBeShortenedButTakesNoValue) {
  expect_rows(
      {
          // Every start of each name is that option: no two of the program's names begin alike.
          {{"--h"}, Action::kHelp, "", "", "", false, false},
          {{"--he"}, Action::kHelp, "", "", "", false, false},
          {{"--hel"}, Action::kHelp, "", "", "", false, false},
          {{"--v"}, Action::kVersion, "", "", "", false, false},
          {{"--vers"}, Action::kVersion, "", "", "", false, false},
          {{"--versio"}, Action::kVersion, "", "", "", false, false},
          {{"--p"}, Action::kRunHere, "", "", "", true, false},
          {{"--pr"}, Action::kRunHere, "", "", "", true, false},
          {{"--prun"}, Action::kRunHere, "", "", "", true, false},
          {{"--c"}, Action::kRunHere, "", "", "", false, true},
          {{"--ch"}, Action::kRunHere, "", "", "", false, true},
          {{"--chec"}, Action::kRunHere, "", "", "", false, true},
          {{"--pr", "--ch", "site"}, Action::kGoTo, "", "site", "", true, true},
          {{"site", "--ch"}, Action::kGoTo, "", "site", "", false, true},
          // An abbreviated answer counts as the whole one does: the first answers.
          {{"--vers", "--he"}, Action::kVersion, "", "", "", false, false},
          {{"-x", "--he"}, Action::kHelp, "", "", "", false, false},
          // Not a start of a name: longer, other letters, other case, one dash, an empty name.
          {{"--helpx"}, Action::kRefuse, "unknown option", "--helpx", "did you mean --help?", false, false},
          {{"--hx"}, Action::kRefuse, "unknown option", "--hx", "", false, false},
          {{"--Vers"}, Action::kRefuse, "unknown option", "--Vers", "did you mean --version?", false, false},
          {{"-vers"}, Action::kRefuse, "unknown option", "-vers", "did you mean --version?", false, false},
          {{"-he"}, Action::kRefuse, "unknown option", "-he", "did you mean --help?", false, false},
          {{"---help"}, Action::kRefuse, "unknown option", "---help", "did you mean --help?", false, false},
          {{"--=x"}, Action::kRefuse, "unknown option", "--=x", "", false, false},
          {{"--x=1"}, Action::kRefuse, "unknown option", "--x=1", "", false, false},
          // After "--" a start of a name is an operand.
          {{"--", "--he"}, Action::kGoTo, "", "--he", "", false, false},
          {{"--", "--vers"}, Action::kGoTo, "", "--vers", "", false, false},
          {{"--pr", "--", "--ch"}, Action::kGoTo, "", "--ch", "", true, false},
          // A value, after the whole name or a start of it, even an empty one: the option named whole.
          {{"--vers=x"}, Action::kRefuse, "option with a value", "--vers=x", "'--version' takes no value", false, false},
          {{"--version=x"}, Action::kRefuse, "option with a value", "--version=x", "'--version' takes no value", false,
           false},
          {{"--he=1"}, Action::kRefuse, "option with a value", "--he=1", "'--help' takes no value", false, false},
          {{"--pr="}, Action::kRefuse, "option with a value", "--pr=", "'--prune' takes no value", false, false},
          {{"--check=a=b"}, Action::kRefuse, "option with a value", "--check=a=b", "'--check' takes no value", false,
           false},
          // A refused option does not answer; a later answer still does; the first refused is named.
          {{"--he=1", "--help"}, Action::kHelp, "", "", "", false, false},
          {{"--vers=x", "-x"}, Action::kRefuse, "option with a value", "--vers=x", "'--version' takes no value", false,
           false},
          {{"-x", "--vers=x"}, Action::kRefuse, "unknown option", "-x", "", false, false},
          {{"--", "--vers=x"}, Action::kGoTo, "", "--vers=x", "", false, false},
      },
      command_line::kLongOptions);
}

// The program's own names share no start, so the rule for a start that two names share is tried
// on names made for it.
TEST(CommandLineRules, AStartTwoLongOptionsShareIsRefusedNamingThemUnlessItIsAWholeName) {
  using command_line::Option;
  const command_line::LongOption long_options[] = {
      {"print", Option::kHelp},
      {"prune", Option::kPrune},
      {"pr", Option::kCheck},
      {"version", Option::kVersion},
  };
  expect_rows(
      {
          {{"--p"}, Action::kRefuse, "ambiguous option", "--p", "possibilities: '--print' '--prune' '--pr'", false,
           false},
          // A whole name wins over the longer names it begins.
          {{"--pr"}, Action::kRunHere, "", "", "", false, true},
          {{"--pri"}, Action::kHelp, "", "", "", false, false},
          {{"--pru"}, Action::kRunHere, "", "", "", true, false},
          {{"--v"}, Action::kVersion, "", "", "", false, false},
          // Shared before it is valued: the refusal names the names.
          {{"--p=1"}, Action::kRefuse, "ambiguous option", "--p=1", "possibilities: '--print' '--prune' '--pr'", false,
           false},
          {{"--pr=1"}, Action::kRefuse, "option with a value", "--pr=1", "'--pr' takes no value", false, false},
          // Refused as any option is: a later answer still answers, the first refused is named.
          {{"--p", "--pri"}, Action::kHelp, "", "", "", false, false},
          {{"--p", "-x"}, Action::kRefuse, "ambiguous option", "--p", "possibilities: '--print' '--prune' '--pr'", false,
           false},
          {{"-x", "--p"}, Action::kRefuse, "unknown option", "-x", "", false, false},
          {{"--", "--p"}, Action::kGoTo, "", "--p", "", false, false},
      },
      long_options);
}

// --quiet, or -q, leaves standard output empty; it may stand anywhere before "--", with a run, a
// prune or a check, whose answer is then its status alone.
TEST(CommandLineRules, QuietIsTakenWithARunAPruneOrACheck) {
  expect_rows(
      {
          {{"--quiet"}, Action::kRunHere, "", "", "", false, false, true},
          {{"-q"}, Action::kRunHere, "", "", "", false, false, true},
          {{"--qu"}, Action::kRunHere, "", "", "", false, false, true},
          {{"site", "-q"}, Action::kGoTo, "", "site", "", false, false, true},
          {{"-q", "--prune", "site"}, Action::kGoTo, "", "site", "", true, false, true},
          {{"--quiet", "--quiet"}, Action::kRunHere, "", "", "", false, false, true},
          {{"--", "-q"}, Action::kGoTo, "", "-q", "", false, false, false},
          {{"-q", "--help"}, Action::kHelp, "", "", "", false, false, false},
          {{"--check", "-q"}, Action::kRunHere, "", "", "", false, true, true},
          {{"--quiet", "--ch", "site"}, Action::kGoTo, "", "site", "", false, true, true},
          {{"-q", "--check", "--prune"}, Action::kRunHere, "", "", "", true, true, true},
          {{"--check", "--quiet", "--", "-q"}, Action::kGoTo, "", "-q", "", false, true, true},
          {{"--quiet=yes"}, Action::kRefuse, "option with a value", "--quiet=yes", "'--quiet' takes no value", false,
           false, false},
          {{"-quiet"}, Action::kRefuse, "unknown option", "-quiet", "did you mean --quiet?", false, false, false},
          {{"-qq"}, Action::kRefuse, "unknown option", "-qq", "", false, false, false},
      },
      command_line::kLongOptions);
}

// An unknown option names the option it is closest to: the same name after one dash or in other
// case, or a name at one or two edits (a letter put in, left out, changed, two swapped) and fewer
// than half its letters; when none is that close, nothing.
TEST(CommandLineRules, AnUnknownOptionNamesTheClosestOption) {
  struct Case {
    std::string word;     // the unknown option
    std::string closest;  // the option it names, empty for none
  };
  const std::vector<Case> cases = {
      {"--chek", "--check"},     {"--chekc", "--check"},   {"--cheeck", "--check"}, {"--chack", "--check"},
      {"--prnue", "--prune"},    {"--purne", "--prune"},   {"--prun3", "--prune"},  {"--quite", "--quiet"},
      {"--qiet", "--quiet"},     {"--verison", "--version"}, {"--vresion", "--version"}, {"--hlep", "--help"},
      {"--helpp", "--help"},     {"-prune", "--prune"},    {"-check", "--check"},   {"-ch", "--check"},
      {"--CHECK", "--check"},    {"--Prune", "--prune"},   {"--chek=1", "--check"}, {"-Q", "--quiet"},
      {"--hx", ""},              {"--x", ""},              {"-x", ""},              {"-", ""},
      {"--=x", ""},              {"--cheque", ""},         {"--helper", ""},        {"--recheck", "--check"},
      {"--prunes-all", ""},      {"--verbose", ""},        {"-?", ""},              {"--hel_p", "--help"},
  };
  for (const Case& c : cases) EXPECT_EQ(command_line::closest(c.word), c.closest) << c.word;
  // A tie names both, in the order of the options.
  using command_line::Option;
  const command_line::LongOption long_options[] = {{"cat", Option::kHelp}, {"cut", Option::kCheck}};
  EXPECT_EQ(command_line::closest("--cot", long_options), "--cat or --cut");
  const command_line::Decision decision = command_line::decide({"--chek"});
  EXPECT_EQ(decision.reason, "unknown option");
  EXPECT_EQ(decision.note, "did you mean --check?");
}

// "/?" and "-?" are the help as Windows' programs take them, in the Windows build; elsewhere "/?"
// is a path and "-?" an unknown option. Only those two words, and not after "--".
TEST(CommandLineRules, QuestionMarkIsTheHelpOnWindowsAlone) {
  const bool windows = command_line::kQuestionMarkHelp;
#ifdef _WIN32
  EXPECT_TRUE(windows);
#else
  EXPECT_FALSE(windows);
#endif
  const Action help_or_go = windows ? Action::kHelp : Action::kGoTo;
  expect_rows(
      {
          {{"/?"}, help_or_go, "", windows ? "" : "/?", "", false, false},
          {{"-?"}, windows ? Action::kHelp : Action::kRefuse, windows ? "" : "unknown option", windows ? "" : "-?", "",
           false, false},
          {{"a", "b", "/?"}, windows ? Action::kHelp : Action::kRefuse, windows ? "" : "more than one argument", "", "",
           false, false},
          {{"-x", "-?"}, windows ? Action::kHelp : Action::kRefuse, windows ? "" : "unknown option", windows ? "" : "-x",
           "", false, false},
          {{"--", "/?"}, Action::kGoTo, "", "/?", "", false, false},
          {{"--", "-?"}, Action::kGoTo, "", "-?", "", false, false},
          {{"/?x"}, Action::kGoTo, "", "/?x", "", false, false},
          {{"/h"}, Action::kGoTo, "", "/h", "", false, false},
          {{"/help"}, Action::kGoTo, "", "/help", "", false, false},
          {{"-??"}, Action::kRefuse, "unknown option", "-??", "", false, false},
      },
      command_line::kLongOptions);
}

}  // namespace

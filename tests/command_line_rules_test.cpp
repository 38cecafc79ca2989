// The command line's rules, decided from the arguments alone: which answer, which refusal and
// its words, which path to go to.
#include "command_line.hpp"

#include <gtest/gtest.h>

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
      {{"--prune=yes"}, Action::kRefuse, "unknown option", "--prune=yes", false},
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

}  // namespace

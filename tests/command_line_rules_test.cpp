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
  };
  const std::vector<Case> cases = {
      {{}, Action::kRunHere, "", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"--version"}, Action::kVersion, "", ""},
      // The first of the answers counts, and it counts whatever else is on the line.
      {{"--version", "--help"}, Action::kVersion, "", ""},
      {{"a", "b", "-x", "-h"}, Action::kHelp, "", ""},
      // One operand: a folder or a path, whatever it is called.
      {{"some folder"}, Action::kGoTo, "", "some folder"},
      {{"sub/halvok-kx.txt"}, Action::kGoTo, "", "sub/halvok-kx.txt"},
      {{""}, Action::kGoTo, "", ""},
      // After "--" every argument is an operand, even one that begins with '-'.
      {{"--", "-odd"}, Action::kGoTo, "", "-odd"},
      {{"--", "--help"}, Action::kGoTo, "", "--help"},
      {{"--", "--version"}, Action::kGoTo, "", "--version"},
      {{"--", "--"}, Action::kGoTo, "", "--"},
      {{"--"}, Action::kRunHere, "", ""},
      {{"folder", "--"}, Action::kGoTo, "", "folder"},
      // Unknown options: the first is named, before any count of the operands.
      {{"-x"}, Action::kRefuse, "unknown option", "-x"},
      {{"-"}, Action::kRefuse, "unknown option", "-"},
      {{"--helpful"}, Action::kRefuse, "unknown option", "--helpful"},
      {{"-x", "-y"}, Action::kRefuse, "unknown option", "-x"},
      {{"a", "b", "-x"}, Action::kRefuse, "unknown option", "-x"},
      {{"-x", "--", "-y"}, Action::kRefuse, "unknown option", "-x"},
      // More than one operand.
      {{"a", "b"}, Action::kRefuse, "more than one argument", ""},
      {{"a", "--", "b"}, Action::kRefuse, "more than one argument", ""},
      {{"--", "-a", "-b"}, Action::kRefuse, "more than one argument", ""},
  };
  for (const Case& c : cases) {
    const command_line::Decision decision = command_line::decide(c.args);
    EXPECT_STREQ(name_of(decision.action), name_of(c.action)) << joined(c.args);
    EXPECT_EQ(decision.reason, c.reason) << joined(c.args);
    EXPECT_EQ(decision.argument, c.argument) << joined(c.args);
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

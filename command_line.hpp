// What the command line asks for, decided from the arguments alone: plain code, nothing
// printed, no file or folder touched. "--help" (or "-h") and "--version" answer at once;
// "--prune" asks a conversion to remove the stale pages once the site is complete; "--check"
// makes the run a check, which writes nothing; "--" makes every later argument an operand; one
// operand is the folder, or the path to a halvok-kx.txt, to convert in; an unknown option or a
// second operand is refused.
#pragma once

#include <string>
#include <vector>

namespace command_line {

/// What the program does for its command line.
enum class Action : unsigned char {
  kHelp,     // print the help and end
  kVersion,  // print the name and version and end
  kRefuse,   // refuse the command line and end
  kRunHere,  // convert in the working directory
  kGoTo,     // enter the folder that `argument` names, then convert there
};

/// The program's answer to its command line.
struct Decision {
  Action action;         // what to do
  std::string reason;    // kRefuse: why, in words
  std::string argument;  // kRefuse: the argument refused, if one is (empty when none); kGoTo: the path
  bool prune;            // kRunHere, kGoTo: remove the stale pages once the site is complete
  bool check = false;    // kRunHere, kGoTo: compare the site with what a run would write, writing nothing
};

/// The answer to the arguments `args` (the program's name left out).
Decision decide(const std::vector<std::string>& args);

}  // namespace command_line

// What the command line asks for, decided from the arguments alone: plain code, nothing
// printed, no file or folder touched. "--help" (or "-h", and in the Windows build "/?" or
// "-?") and "--version" answer at once; "--prune" asks a conversion to remove the stale pages
// once the site is complete; "--check" makes the run a check, which writes nothing; "--" makes
// every later argument an operand; "--quiet" (or "-q") leaves standard output to nothing; one
// operand is the folder, or the path to a halvok-kx.txt, to convert in; an unknown option or a
// second operand is refused, an unknown option with the option it is closest to, when one is
// close. A long option may be shortened to any start of its name that no other long option
// shares, and the whole name always means its own option; no long option takes a value.
#pragma once

#include <span>
#include <string>
#include <string_view>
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
  std::string note = {};  // kRefuse: what the refusal adds about the argument, in ASCII (empty when nothing)
  bool quiet = false;     // kRunHere, kGoTo: write nothing on standard output
};

/// What a long option asks for.
enum class Option : unsigned char {
  kHelp,     // the help
  kVersion,  // the name and version
  kPrune,    // a conversion that removes the stale pages
  kCheck,    // a check instead of a run
  kQuiet,    // nothing on standard output
};

/// A long option: "--" and its name.
struct LongOption {
  std::string_view name;  // the name after "--"
  Option option;          // what it asks for
};

/// The program's long options.
inline constexpr LongOption kLongOptions[] = {
    {"help", Option::kHelp},
    {"version", Option::kVersion},
    {"prune", Option::kPrune},
    {"check", Option::kCheck},
    {"quiet", Option::kQuiet},
};

/// Whether "/?" and "-?" ask for the help, as Windows' own programs take them: in the Windows build alone.
#ifdef _WIN32
inline constexpr bool kQuestionMarkHelp = true;
#else
inline constexpr bool kQuestionMarkHelp = false;
#endif

/// The options of `long_options` closest to the unknown option `word` ("--" or "-" and a name), as "--NAME", "--A or
/// --B" for a tie; empty when none is close.
std::string closest(std::string_view word, std::span<const LongOption> long_options = kLongOptions);

/// The answer to the arguments `args` (the program's name left out), the long options being `long_options`.
Decision decide(const std::vector<std::string>& args, std::span<const LongOption> long_options = kLongOptions);

}  // namespace command_line

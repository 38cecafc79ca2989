#include "command_line.hpp"

namespace command_line {

// The first "--help", "-h" or "--version" answers, whatever comes before it; an unknown option
// is refused even when more than one operand follows, and the first of them is the one named.
// "--prune" may stand anywhere before "--", more than once.
Decision decide(const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  bool options_end = false;
  bool prune = false;
  bool check = false;
  std::string unknown_option;
  for (const std::string& argument : args) {
    if (!options_end && argument == "--") {
      options_end = true;
    } else if (!options_end && (argument == "--help" || argument == "-h")) {
      return {Action::kHelp, {}, {}, false};
    } else if (!options_end && argument == "--version") {
      return {Action::kVersion, {}, {}, false};
    } else if (!options_end && argument == "--prune") {
      prune = true;
    } else if (!options_end && argument == "--check") {
      check = true;
    } else if (!options_end && !argument.empty() && argument[0] == '-') {
      if (unknown_option.empty()) unknown_option = argument;
    } else {
      operands.push_back(argument);
    }
  }
  if (!unknown_option.empty()) return {Action::kRefuse, "unknown option", unknown_option, false};
  if (operands.size() > 1) return {Action::kRefuse, "more than one argument", {}, false};
  if (operands.size() == 1) return {Action::kGoTo, {}, operands.front(), prune, check};
  return {Action::kRunHere, {}, {}, prune, check};
}

}  // namespace command_line

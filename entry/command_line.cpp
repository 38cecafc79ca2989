#include "entry/command_line.hpp"

namespace command_line {

namespace {

// The long options that `name` (what follows "--", up to any '=') may mean: the one it equals,
// else every one whose name begins with it. An empty name means none.
std::vector<const LongOption*> meant(std::string_view name, std::span<const LongOption> long_options) {
  std::vector<const LongOption*> found;
  if (name.empty()) return found;
  for (const LongOption& candidate : long_options) {
    if (candidate.name == name) return {&candidate};
    if (candidate.name.starts_with(name)) found.push_back(&candidate);
  }
  return found;
}

}  // namespace

// The first "--help", "-h" or "--version" (or a start of either long name) answers, whatever
// comes before it; an unknown, ambiguous or valued option is refused even when more than one
// operand follows, and the first of them is the one named. "--prune" and "--check" may stand
// anywhere before "--", more than once.
Decision decide(const std::vector<std::string>& args, std::span<const LongOption> long_options) {
  std::vector<std::string> operands;
  bool options_end = false;
  bool prune = false;
  bool check = false;
  Decision refused{Action::kRefuse, {}, {}, false};  // the first option refused, when `reason` is set
  const auto refuse = [&refused](const std::string& argument, std::string reason, std::string note) {
    if (refused.reason.empty()) refused = {Action::kRefuse, std::move(reason), argument, false, false, std::move(note)};
  };
  for (const std::string& argument : args) {
    const std::string_view word = argument;
    if (options_end || word.empty() || word[0] != '-') {
      if (!options_end && kQuestionMarkHelp && word == "/?") return {Action::kHelp, {}, {}, false};
      operands.push_back(argument);
    } else if (word == "--") {
      options_end = true;
    } else if (word == "-h" || (kQuestionMarkHelp && word == "-?")) {
      return {Action::kHelp, {}, {}, false};
    } else if (!word.starts_with("--")) {
      refuse(argument, "unknown option", {});
    } else {
      const std::string_view body = word.substr(2);
      const std::size_t equals = body.find('=');
      const std::vector<const LongOption*> found = meant(body.substr(0, equals), long_options);
      if (found.empty()) {
        refuse(argument, "unknown option", {});
      } else if (found.size() > 1) {
        std::string note = "possibilities:";
        for (const LongOption* candidate : found) note += " '--" + std::string(candidate->name) + "'";
        refuse(argument, "ambiguous option", std::move(note));
      } else if (equals != std::string_view::npos) {
        refuse(argument, "option with a value", "'--" + std::string(found.front()->name) + "' takes no value");
      } else {
        switch (found.front()->option) {
          case Option::kHelp: return {Action::kHelp, {}, {}, false};
          case Option::kVersion: return {Action::kVersion, {}, {}, false};
          case Option::kPrune: prune = true; break;
          case Option::kCheck: check = true; break;
        }
      }
    }
  }
  if (!refused.reason.empty()) return refused;
  if (operands.size() > 1) return {Action::kRefuse, "more than one argument", {}, false};
  if (operands.size() == 1) return {Action::kGoTo, {}, operands.front(), prune, check};
  return {Action::kRunHere, {}, {}, prune, check};
}

}  // namespace command_line

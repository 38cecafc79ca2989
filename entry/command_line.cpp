#include "entry/command_line.hpp"

#include <algorithm>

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

// `text` with its ASCII capitals in lower case.
std::string lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The edits that make `a` into `b`: a byte put in, taken out or replaced, or two neighbours swapped.
std::size_t distance(std::string_view a, std::string_view b) {
  // Three rows of the table: two rows back, the row before, this row.
  std::vector<std::size_t> before_last(b.size() + 1);
  std::vector<std::size_t> last(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replaced});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before_last[j - 2] + 1);
      }
    }
    before_last.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

}  // namespace

// A name that, in lower case and after two dashes, is an option or a start of only one is that
// option; else the names at the fewest edits, at most two and fewer than half the name's bytes.
std::string closest(std::string_view word, std::span<const LongOption> long_options) {
  std::string_view name = word.substr(word.starts_with("--") ? 2 : word.starts_with("-") ? 1 : 0);
  name = name.substr(0, name.find('='));
  if (name.empty()) return {};
  const std::string folded = lower(name);
  if (const std::vector<const LongOption*> found = meant(folded, long_options); found.size() == 1) {
    return "--" + std::string(found.front()->name);
  }
  std::size_t fewest = 3;
  std::string names;
  for (const LongOption& candidate : long_options) {
    const std::size_t edits = distance(folded, candidate.name);
    if (edits > fewest || 2 * edits >= candidate.name.size()) continue;
    if (edits < fewest) names.clear();
    fewest = edits;
    names += (names.empty() ? "--" : " or --") + std::string(candidate.name);
  }
  return names;
}

// The first "--help", "-h" or "--version" (or a start of either long name) answers, whatever
// comes before it; an unknown, ambiguous or valued option is refused even when more than one
// operand follows, and the first of them is the one named (an unknown one with the option it is
// closest to, when one is close). "--prune", "--check" and "--quiet" (or
// "-q") may stand anywhere before "--", more than once, each with the others.
Decision decide(const std::vector<std::string>& args, std::span<const LongOption> long_options) {
  std::vector<std::string> operands;
  bool options_end = false;
  bool prune = false;
  bool check = false;
  bool quiet = false;
  Decision refused{Action::kRefuse, {}, {}, false};  // the first option refused, when `reason` is set
  const auto refuse = [&refused](const std::string& argument, std::string reason, std::string note) {
    if (refused.reason.empty()) refused = {Action::kRefuse, std::move(reason), argument, false, false, std::move(note)};
  };
  const auto refuse_unknown = [&refuse, long_options](const std::string& argument) {
    const std::string near = closest(argument, long_options);
    refuse(argument, "unknown option", near.empty() ? std::string() : "did you mean " + near + "?");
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
    } else if (word == "-q") {
      quiet = true;
    } else if (!word.starts_with("--")) {
      refuse_unknown(argument);
    } else {
      const std::string_view body = word.substr(2);
      const std::size_t equals = body.find('=');
      const std::vector<const LongOption*> found = meant(body.substr(0, equals), long_options);
      if (found.empty()) {
        refuse_unknown(argument);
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
          case Option::kQuiet: quiet = true; break;
        }
      }
    }
  }
  if (!refused.reason.empty()) return refused;
  if (operands.size() > 1) return {Action::kRefuse, "more than one argument", {}, false};
  if (operands.size() == 1) return {Action::kGoTo, {}, operands.front(), prune, check, {}, quiet};
  return {Action::kRunHere, {}, {}, prune, check, {}, quiet};
}

}  // namespace command_line

#include "records/case_blind.hpp"

#include <cerrno>
#include <cstring>

#include "records/bytes/ascii.hpp"
#include "records/folder.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"

namespace records {

namespace {

enum class Answer : unsigned char { kUnknown, kApart, kIgnored };
Answer answer = Answer::kUnknown;

// Whether the folder's listing holds a name that is `a` or `b`, byte for byte: counts each.
bool list_both(std::string_view a, std::string_view b, bool& saw_a, bool& saw_b) {
  saw_a = false;
  saw_b = false;
  Listing listing;
  if (!begin_listing(listing)) return false;
  std::string_view name;
  while (next_name(listing, name)) {
    saw_a = saw_a || name == a;
    saw_b = saw_b || name == b;
  }
  const bool whole = errno == 0;
  end_listing(listing);
  return whole;
}

Answer find_out(std::string_view opened) {
  if (opened.empty() || opened.size() > kNameMax) return Answer::kApart;
  char flipped[kNameMax + 1];
  bool letters = false;
  for (std::size_t k = 0; k < opened.size(); ++k) {
    const char c = opened[k];
    flipped[k] = c >= 'a' && c <= 'z' ? ascii_upper(c) : ascii_lower(c);
    letters = letters || flipped[k] != c;
  }
  flipped[opened.size()] = '\0';
  FileStatus status;
  if (!letters || status_of_name(flipped, &status) != 0) return Answer::kApart;
  bool saw_opened = false;
  bool saw_flipped = false;
  if (!list_both(opened, {flipped, opened.size()}, saw_opened, saw_flipped)) return Answer::kApart;
  return saw_opened && saw_flipped ? Answer::kApart : Answer::kIgnored;
}

}  // namespace

bool folder_tells_case_apart(std::string_view opened) {
  if (answer == Answer::kUnknown) answer = find_out(opened);
  return answer == Answer::kApart;
}

void forget_case_blind() { answer = Answer::kUnknown; }

}  // namespace records

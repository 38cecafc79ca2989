#include "records/case_blind.hpp"

#include <cerrno>
#include <cstring>

#include "records/bytes/ascii.hpp"
#include "records/folder.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"

namespace records {

namespace {

bool asked = false;                       // the system was asked this run
LetterCase answer = LetterCase::kUntold;  // what it told

// Whether the folder's listing went through to its end; `saw_a` and `saw_b` then tell whether it
// holds a name that is `a` or `b`, byte for byte.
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

LetterCase find_out(std::string_view opened) {
  if (opened.empty() || opened.size() > kNameMax || opened.find('\0') != std::string_view::npos) {
    return LetterCase::kUntold;
  }
  char turned[kNameMax + 1];
  bool letters = false;
  for (std::size_t k = 0; k < opened.size(); ++k) {
    const char c = opened[k];
    turned[k] = c >= 'a' && c <= 'z' ? ascii_upper(c) : ascii_lower(c);
    letters = letters || turned[k] != c;
  }
  turned[opened.size()] = '\0';
  if (!letters) return LetterCase::kUntold;  // no other spelling to ask for
  FileStatus status;
  if (status_of_name(turned, &status) != 0) return errno == ENOENT ? LetterCase::kToldApart : LetterCase::kUntold;
  bool saw_opened = false;
  bool saw_turned = false;
  if (!list_both(opened, {turned, opened.size()}, saw_opened, saw_turned)) return LetterCase::kUntold;
  return saw_opened && saw_turned ? LetterCase::kToldApart : LetterCase::kIgnored;
}

}  // namespace

LetterCase folder_letter_case(std::string_view opened) {
  if (!asked) {
    asked = true;
    answer = find_out(opened);
  }
  return answer;
}

void forget_case_blind() {
  asked = false;
  answer = LetterCase::kUntold;
}

}  // namespace records

/*
 * Builds a message and its line end in one buffer, then writes it piece by piece until nothing is
 * left.
 */
#include "entry/console.hpp"

#include <string>

#include "records/bytes/line.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"

namespace entry_console {

void say(std::string_view text) {
  std::string line(text);
  line += records::kLineEnd;
  std::string_view left = line;
  while (!left.empty()) {
    const std::ptrdiff_t taken = records::write_some(records::kStandardError, left.data(), left.size(), -1, nullptr);
    // Zero stops it too, since `left` would not shrink and the loop might never end.
    if (taken <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(taken));
  }
}

}  // namespace entry_console

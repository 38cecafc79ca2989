// The deterministic sample dictionary for halvok-kx.
#pragma once

#include <string>

namespace sample {

/// The whole sample dictionary file, header line and 26404 entry lines, each ending in a line feed.
std::string dictionary_text();

}  // namespace sample

// The labels by which a web page names its character encoding, as the WHATWG Encoding
// Standard lists them. Nothing here fails.
#pragma once

#include <string_view>

namespace encoding {

/// The name of the encoding that `label` stands for, ASCII case aside and taken whole (no blanks
/// stripped); empty when `label` is no label.
std::string_view named_by(std::string_view label);

/// True when `label` is a label that <meta charset> can declare: any but those of the
/// replacement encoding, UTF-16BE and UTF-16LE.
bool declarable(std::string_view label);

}  // namespace encoding

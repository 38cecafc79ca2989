// Which file names the record layer refuses to open: plain code, no file touched.
// A name is refused when it could leave the working folder or when Windows would refuse
// it or take it for something else (a device, a stream of another file, a shorter name).
// The same names are refused on every system, so a folder written on one can be copied
// to the other whole. On Windows alone a name that is not UTF-8 is refused too: names are
// opened there as UTF-8, the way the links to them read.
#pragma once

#include <string_view>

namespace records {

/// The name a fixed field gives: its bytes less its trailing blanks, eight at a time while they are.
std::string_view name_of_field(std::string_view field);

/// Why `name` (trailing blanks already removed) may not be opened, or null when it may.
const char* refused_name_cause(std::string_view name);

/// Whether `name` is a common name (ASCII letters, digits and dots, no device's) that refused_name_cause() passes at
/// a glance; false tells nothing.
bool plain_name_passes(std::string_view name);

/// refused_name_cause() with every rule looked at, its glance at the common name left out.
const char* refused_name_cause_by_every_rule(std::string_view name);

}  // namespace records

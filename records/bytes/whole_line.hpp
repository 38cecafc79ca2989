// A line read ahead whole: its fields filled straight from the buffer. Invariant: fill_fields()
// leaves in the fields exactly what split_line() leaves for the same line, byte for byte; it may
// read, never write, past the line's end up to the layout's width, which the caller has in the
// buffer, so that each field is one copy of its width and only the columns past the line's end are
// then made blanks.
#pragma once

#include <cstddef>
#include <span>

#include "records/bytes/layout.hpp"

namespace records {

/// Fills the fields from one line's `length` bytes at `line` (line end excluded) as split_line() does, where the
/// layout's width of bytes from `line` on may be read whatever the line's length.
void fill_fields(const char* line, std::size_t length, std::span<const In> layout);

}  // namespace records

// Short copies in place, for the bytes of a line and of a field.
// Invariant: copy_bytes(to, from, count) leaves the `count` bytes at `to` those at `from`, as
// memcpy does, and reads and writes no byte outside them: a text of up to 32 bytes (most parts
// of a line, a progress line whole) is moved in two loads and two stores of a fixed size that
// may overlap, with no call; a longer one goes to memcpy.
#pragma once

#include <cstddef>
#include <cstring>

namespace records {

/// The `count` bytes at `from` (N <= count <= 2 * N) to `to`, as the first N and the last N.
template <std::size_t N>
inline void copy_ends(char* to, const char* from, std::size_t count) {
  char head[N];
  char tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + count - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + count - N, tail, N);
}

/// Copies `count` bytes from `from` to `to`, as memcpy does; up to 32 bytes with no call.
inline void copy_bytes(char* to, const char* from, std::size_t count) {
  if (count > 32) {
    std::memcpy(to, from, count);
  } else if (count >= 16) {
    copy_ends<16>(to, from, count);
  } else if (count >= 8) {
    copy_ends<8>(to, from, count);
  } else if (count >= 4) {
    copy_ends<4>(to, from, count);
  } else if (count > 0) {
    const char first = from[0];
    const char middle = from[count / 2];
    const char last = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = last;
  }
}

}  // namespace records

// The sample makers' pseudo-random numbers: splitmix64, the same sequence on every platform.
#pragma once

#include <cstdint>

namespace sample {

struct Random {
  std::uint64_t state;  // splitmix64 state

  std::uint64_t next() {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A number in 0..n-1; n must not be 0.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

}  // namespace sample

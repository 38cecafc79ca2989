// The hash and the probe of the program's two tables: the key table of the conversion and the
// table of the files a run wrote.
#include "records/bytes/probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/bytes/ascii.hpp"

namespace {

TEST(Fnv1a, GivesTheKnownHashesIn32And64Bits) {
  struct Case {
    std::string bytes;        // what is hashed
    std::uint32_t hash32;     // its 32-bit FNV-1a hash
    std::uint64_t hash64;     // its 64-bit FNV-1a hash
  };
  const std::vector<Case> cases = {
      {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
      {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
      {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
      // Bytes above 0x7F count as 0x80 to 0xFF, never as negative numbers.
      {"\xff", 0x7a0b824eu, 0xaf64724c8602eb6eull},
      {"\xe9    ", 0x60794a84u, 0x4118ff86ba9ec1e4ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::fnv1a<std::uint32_t>(c.bytes), c.hash32) << "'" << c.bytes << "'";
    EXPECT_EQ(records::fnv1a<std::uint64_t>(c.bytes), c.hash64) << "'" << c.bytes << "'";
  }
}

TEST(Fnv1a, HashesEachByteAsTheTransformGivesIt) {
  // "ABC" whatever the case of its letters; the byte above 0x7F stays.
  EXPECT_EQ(records::fnv1a<std::uint32_t>("aBc", records::ascii_upper), 0x5c842f6bu);
  EXPECT_EQ(records::fnv1a<std::uint32_t>("ABC", records::ascii_upper), 0x5c842f6bu);
  EXPECT_EQ(records::fnv1a<std::uint32_t>("\xe9    ", records::ascii_upper), 0x60794a84u);
}

TEST(Probe, VisitsTheSlotsFromTheStartOnAroundTheTableAndStopsAtTheFirstThatIsAsked) {
  struct Case {
    std::uint32_t start;                // where the probe begins, before it is taken into the table
    std::string used;                   // the table of 8 slots: 'x' a slot the probe passes
    std::uint32_t slot;                 // where it stops
    std::vector<std::uint32_t> visits;  // the slots it looks at, in order
  };
  const std::vector<Case> cases = {
      {3, "........", 3, {3}},
      {3, "...xx...", 5, {3, 4, 5}},
      {6, "x.....xx", 1, {6, 7, 0, 1}},
      {7, ".......x", 0, {7, 0}},
      {13, ".....x..", 6, {5, 6}},                 // 13 is slot 5 of 8
      {0xffffffffu, "xxxxxxx.", 7, {7}},
      {1, ".xxxxxxx", 0, {1, 2, 3, 4, 5, 6, 7, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> visits;
    const std::uint32_t slot = records::probe(c.start, 8, [&](std::uint32_t s) {
      visits.push_back(s);
      return c.used[s] != 'x';
    });
    EXPECT_EQ(slot, c.slot) << c.start << " " << c.used;
    EXPECT_EQ(visits, c.visits) << c.start << " " << c.used;
  }
}

}  // namespace

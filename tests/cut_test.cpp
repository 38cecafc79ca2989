// The one rule that decides where a written file is cut, as a table.
#include "records/bytes/cut.hpp"

#include <gtest/gtest.h>

namespace {

using records::CutMoment;
using records::kNoCut;

// The two moments read different fields. Before a rewrite, a known old end matters only if it lies
// past the cut point, which is the end of the first write or the next multiple of 4096, whichever
// comes first: 4000 + 200 = 4200 is held to 4096, while 4096 + 10 = 4106 stands.
TEST(CutRule, DecidesEveryCutBeforeARewriteAtACloseAndForAHeldLine) {
  struct Case {
    const char* what;
    // Filled by position: moment, write position, old end (-1 when unknown), length of the first
    // write, then three flags: bytes handed on since the last cut, all of them equal to the old
    // ones, run ending early. Swapping two flags would still compile and silently change what a
    // row asks.
    records::CutQuestion question;
    // The length to cut to. 0 is a real cut that empties the file, so it must not be confused with
    // kNoCut.
    std::int64_t expected;
  };
  constexpr auto kBegins = CutMoment::kRewriteBegins;
  constexpr auto kClose = CutMoment::kClose;
  // At a close the flags can outweigh the lengths: position 10 with old end 100 gives 10, but
  // kNoCut if all bytes were equal and the run ends early.
  const Case cases[] = {
      // Before the first write of a stretch: never below what that write surely replaces.
      {"end unknown: cut where the writing begins", {kBegins, 0, -1, 100, false, false, false}, 0},
      {"end unknown, writing in the middle", {kBegins, 5000, -1, 100, false, false, false}, 5000},
      {"old bytes past the first write", {kBegins, 0, 10000, 100, false, false, false}, 100},
      {"old end where the first write ends", {kBegins, 0, 100, 100, false, false, false}, kNoCut},
      {"old end within the first write", {kBegins, 0, 50, 100, false, false, false}, kNoCut},
      {"an empty old file", {kBegins, 0, 0, 100, false, false, false}, kNoCut},
      {"a first write past its memory page: cut at the page's end", {kBegins, 0, 10000, 8000, false, false, false}, 4096},
      {"old end at that page's end", {kBegins, 0, 4096, 8000, false, false, false}, kNoCut},
      {"a write crossing into the next page", {kBegins, 4000, 10000, 200, false, false, false}, 4096},
      {"a write beginning on a page boundary", {kBegins, 4096, 10000, 10, false, false, false}, 4106},
      // At a close, where the writing stopped.
      {"nothing handed on since the last cut", {kClose, 10, 100, 0, false, false, false}, kNoCut},
      {"old bytes past the written ones", {kClose, 10, 100, 0, true, false, false}, 10},
      {"written up to the old end", {kClose, 10, 10, 0, true, false, false}, kNoCut},
      {"written past the old end", {kClose, 10, 5, 0, true, false, false}, kNoCut},
      {"end unknown: the cut finds out", {kClose, 10, -1, 0, true, false, false}, 10},
      {"all equal and shorter, a normal end", {kClose, 10, 100, 0, true, true, false}, 10},
      {"all equal and shorter, the run ending early", {kClose, 10, 100, 0, true, true, true}, kNoCut},
      {"all equal, as long as before", {kClose, 10, 10, 0, true, true, false}, kNoCut},
      {"a failed write, the run ending early", {kClose, 10, 100, 0, true, false, true}, 10},
      // A held line handed on: cut to it when the system holds more.
      {"held line shorter than the file the system holds", {kClose, 9, 20, 0, true, false, false}, 9},
      {"held line as long as it", {kClose, 9, 9, 0, true, false, false}, kNoCut},
      {"held line longer", {kClose, 12, 9, 0, true, false, false}, kNoCut},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
  for (const Case& c : cases) EXPECT_EQ(records::cut_length(c.question), c.expected) << c.what;
}

}  // namespace

// Large pages for the static tables: asking for them changes no byte of the range, and on Linux
// marks the range for the system's huge pages.
#include "records/system/pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct alignas(records::kLargePage) Region {
  unsigned char bytes[2 * records::kLargePage];  // two large pages, a few of their bytes set before the ask
};
Region region;

TEST(Pages, TheLargePageIsAWholeNumberOfNormalPages) {
  EXPECT_EQ(records::kLargePage % 4096, 0u);
  EXPECT_EQ(records::kLargePage & (records::kLargePage - 1), 0u) << "a power of two";
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&region) % records::kLargePage, 0u) << "a static of that alignment";
}

TEST(Pages, AskingForThemChangesNoByte) {
  region.bytes[0] = 1;
  region.bytes[records::kLargePage - 1] = 2;
  region.bytes[records::kLargePage] = 3;
  records::prefer_large_pages(&region, sizeof region);
  EXPECT_EQ(region.bytes[0], 1);
  EXPECT_EQ(region.bytes[records::kLargePage - 1], 2);
  EXPECT_EQ(region.bytes[records::kLargePage], 3);
  EXPECT_EQ(region.bytes[1], 0);
  EXPECT_EQ(region.bytes[sizeof region.bytes - 1], 0);
  region.bytes[sizeof region.bytes - 1] = 4;
  EXPECT_EQ(region.bytes[sizeof region.bytes - 1], 4);
}

#if defined(__linux__)
// The mapping that holds the region, as /proc/self/smaps tells it after the ask, carries the
// flag of a range marked for huge pages ("hg"), unless the kernel has none.
TEST(Pages, OnLinuxTheRangeIsMarkedForHugePages) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no transparent huge pages";
  records::prefer_large_pages(&region, sizeof region);
  const auto address = reinterpret_cast<std::uintptr_t>(&region);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  bool found = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t first = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> first >> dash >> end && dash == '-') {
      inside = first <= address && address < end;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) {
      found = true;
      EXPECT_NE((line + " ").find(" hg "), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(found) << "no mapping holds the region";
}
#endif

}  // namespace

// The fixture of the tests that drive the record layer in this process: each test works in a
// fresh folder, the layer's working folder, and the layer begins again from nothing after it.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

#include "records/bytes/layout.hpp"
#include "records/system/os.hpp"
#include "records/records.hpp"
#include "records/state.hpp"
#include "test_support.hpp"

namespace records_fixture {

// Each test works in a fresh folder, the layer's working folder.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(folder_.path.c_str()), 0);
  }
  // Every test begins the layer again from nothing, so that what it knows of one test's files
  // (their sizes, the files written, a kept handle) never meets a later test's files, and each
  // folder goes with its test.
  void TearDown() override {
    records::os = records::kSystemCalls;
    records::begin_again();
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
  }
  // Runs `steps` in a child, which then ends the run as the program does and exits 0 when no
  // check of the steps failed. A small file written whole again may reach the system only as
  // the run ends; and a line held back in this process would reach it in whichever later test
  // closed its handle.
  void in_a_run_of_its_own(const std::function<void()>& steps) const {
    EXPECT_EXIT(
        {
          steps();
          records::finish();
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
  std::string path(const char* name) const { return folder_.file(name); }

  test_support::TempDir folder_;
  std::string previous_;
};

/// Claims the names of a run as the program claims its own: the dictionary "dict.txt" (unit 1), the index
/// "index.html" (24), the scratch file "scratch.txt" (9) and two pages, "a.htm" and "b.htm" (3).
inline void claim_a_run() {
  records::claim_read(1, "dict.txt");
  records::claim(24, "index.html");
  records::claim(9, "scratch.txt");
  records::claim(3, "a.htm");
  records::claim(3, "b.htm");
}

/// A field's bytes, trailing blanks included.
template <std::size_t N>
std::string str(const records::Field<N>& f) {
  return {f.data(), N};
}

}  // namespace records_fixture

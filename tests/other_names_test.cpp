// The folder's other names, kept from the run's one listing: the look for stale pages walks them
// and lists the folder no second time; where that listing could not keep them all, it lists anew.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faulty_system.hpp"
#include "records/other_names.hpp"
#include "records/records.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records_fixture::claim_a_run;
using records_fixture::RecordsTest;
using test_support::write_file;

// Every name a walk over the other names gives, in byte order; the walk must end with errno 0.
std::vector<std::string> walk_other_names() {
  records::OtherNames walk;
  EXPECT_TRUE(records::begin_other_names(walk));
  std::vector<std::string> names;
  std::string_view name;
  while (records::next_other_name(walk, name)) names.emplace_back(name);
  EXPECT_EQ(errno, 0);
  records::end_other_names(walk);
  std::sort(names.begin(), names.end());
  return names;
}

// The run's files, two other regular files, and names that are no regular file.
void lay_out_a_site() {
  for (const char* name : {"dict.txt", "index.html", "scratch.txt", "a.htm", "b.htm", "11111.htm", "notes.txt"}) {
    write_file(name, std::string(name) + "\n");
  }
  std::filesystem::create_directory("fldr1.htm");
#ifndef _WIN32
  ASSERT_EQ(::symlink("a.htm", "link1.htm"), 0);
#endif
}

TEST_F(RecordsTest, AfterTheClaimsListingAWalkGivesTheOtherRegularNamesListingNothing) {
  lay_out_a_site();
  faulty::install();
  claim_a_run();
  records::refuse_names_of_one_file();
  const int listed = faulty::count(faulty::Call::kListFolder);
  EXPECT_GT(listed, 0) << "the claims' listing";
  write_file("22222.htm", "put there by another program while the run goes\n");  // seen by the next run
  EXPECT_EQ(walk_other_names(), (std::vector<std::string>{"11111.htm", "notes.txt"}));
  EXPECT_EQ(walk_other_names(), (std::vector<std::string>{"11111.htm", "notes.txt"})) << "a second walk";
  EXPECT_EQ(faulty::count(faulty::Call::kListFolder), listed) << "no listing after the claims'";
  faulty::remove();
}

// Where the claims' listing kept less than all, a walk lists the folder and gives every regular
// name in it, the run's own among them, as a listing does.
TEST_F(RecordsTest, WhereTheClaimsListingKeptLessThanAllAWalkListsTheFolderAnew) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // more names in the folder
    bool claims_listing;            // the claims are listed before the walk
    bool cut_short;                 // that listing fails after its first name
  };
  const auto many_names = [](int count, std::size_t length) {
    return [count, length] {
      for (int n = 0; n < count; ++n) {
        std::string name = std::to_string(100000 + n);
        name.resize(length, 'x');
        write_file(name + ".txt", "x\n");
      }
    };
  };
  const std::vector<Case> cases = {
      {"no listing of the claims", [] {}, false, false},
      {"the claims' listing cut short", [] {}, true, true},
      {"more other names than the store holds", many_names(1100, 6), true, false},
      {"other names of more bytes than the store holds", many_names(300, 230), true, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path("case"));
    std::filesystem::create_directory(path("case"));
    std::filesystem::current_path(path("case"));
    lay_out_a_site();
    c.arrange();
    std::vector<std::string> every_file;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.is_regular_file() && !entry.is_symlink()) every_file.push_back(entry.path().filename().string());
    }
    std::sort(every_file.begin(), every_file.end());
    records::begin_again();
    faulty::install();
    if (c.claims_listing) {
      claim_a_run();
      if (c.cut_short) faulty::fail_from(faulty::Call::kListFolder, 3, EIO);  // its open, its first name, then none
      records::refuse_names_of_one_file();
    }
    faulty::install();  // nothing armed, no call counted
    EXPECT_EQ(walk_other_names(), every_file) << c.what;
    EXPECT_GT(faulty::count(faulty::Call::kListFolder), 0) << c.what << ": the walk lists the folder";
    faulty::remove();
    std::filesystem::current_path(folder_.path);
  }
}

}  // namespace

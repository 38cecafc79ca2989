// A file the run writes takes the run's spelling in a folder that ignores letter case
// (records/spelling.hpp): a rename of letter case alone passes through the program's own name,
// and a run killed between its two steps leaves the file there, for the next run to finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "faulty_system.hpp"
#include "records/case_blind.hpp"
#include "records/spelling.hpp"
#include "records/system/os.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records_fixture::RecordsTest;
using test_support::list_folder;
using test_support::read_file;
using test_support::write_file;

TEST_F(RecordsTest, ARenameOfLetterCaseLeftHalfDoneIsFinishedByTheNextRun) {
  struct Case {
    const char* what;                 // the folder as a killed run left it
    std::vector<const char*> files;   // its files besides the dictionary, each holding its own name
    bool ignores_case;                // the folder is proved to ignore letter case
    const char* name;                 // the name the run gives its page
    std::vector<const char*> after;   // the folder's names afterwards, the dictionary aside
    const char* page_holds;           // what `name` then holds ("" for no file)
  };
  const Case cases[] = {
      {"killed on the way to abcde.htm", {"halvok-kx-renaming-abcde.htm.tmp"}, true, "abcde.htm",
       {"abcde.htm"}, "halvok-kx-renaming-abcde.htm.tmp"},
      {"killed on the way to ABCDE.htm, the key abcde now", {"halvok-kx-renaming-ABCDE.htm.tmp"}, true, "abcde.htm",
       {"abcde.htm"}, "halvok-kx-renaming-ABCDE.htm.tmp"},
      {"a file bears the name itself: the one on its way is left",
       {"halvok-kx-renaming-abcde.htm.tmp", "abcde.htm"}, true, "abcde.htm",
       {"abcde.htm", "halvok-kx-renaming-abcde.htm.tmp"}, "abcde.htm"},
      {"on its way to another page", {"halvok-kx-renaming-fghij.htm.tmp"}, true, "abcde.htm",
       {"halvok-kx-renaming-fghij.htm.tmp"}, ""},
      {"a folder that tells case apart renames nothing", {"halvok-kx-renaming-abcde.htm.tmp"}, false, "abcde.htm",
       {"halvok-kx-renaming-abcde.htm.tmp"}, ""},
      {"a name of the program's own without a name in it", {"halvok-kx-renaming-.tmp"}, true, "abcde.htm",
       {"halvok-kx-renaming-.tmp"}, ""},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (!c.ignores_case) continue;  // a Windows folder ignores case itself
#endif
    in_a_run_of_its_own([this, &c] {
      write_file(path("halvok-kx.txt"), "a dictionary\n");
      for (const char* name : c.files) write_file(path(name), name);
      faulty::install();
      if (c.ignores_case) records::os.name_status = faulty::name_status_ignoring_case;
      records::folder_letter_case("halvok-kx.txt");
      EXPECT_FALSE(records::give_spelling(5, c.name)) << c.what;
      faulty::remove();
      std::vector<std::string> expected = {"halvok-kx.txt"};
      for (const char* name : c.after) expected.push_back(name);
      std::vector<std::string> seen = list_folder(folder_.path);
      std::sort(expected.begin(), expected.end());
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, expected) << c.what;
      if (*c.page_holds != '\0') {
        EXPECT_EQ(read_file(path(c.name)), c.page_holds) << c.what;
      }
    });
    for (const std::string& name : list_folder(folder_.path)) std::remove(path(name.c_str()).c_str());
  }
}

}  // namespace

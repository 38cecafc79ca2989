// How the working folder takes letter case (records/case_blind.hpp): each answer and what proves
// it, and the system asked at most once a run, whoever asks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "faulty_system.hpp"
#include "records/case_blind.hpp"
#include "records/system/os.hpp"
#include "records_fixture.hpp"
#include "test_support.hpp"

namespace {

using records::LetterCase;
using records_fixture::RecordsTest;
using test_support::write_file;

// One lookup of the other spelling decides on a folder that tells case apart, and the answer
// holds for the run: a later question, by any rule and of any name, asks the system nothing.
TEST_F(RecordsTest, TheFolderIsAskedHowItTakesLetterCaseOnceARun) {
  write_file(path("halvok-kx.txt"), "a dictionary\n");
  records::forget_case_blind();
  faulty::install();
#ifdef _WIN32
  const LetterCase expected = LetterCase::kIgnored;  // the other spelling reaches the file, listed once
#else
  const LetterCase expected = LetterCase::kToldApart;  // no file is HALVOK-KX.TXT: one lookup, no listing
#endif
  EXPECT_EQ(records::folder_letter_case("halvok-kx.txt"), expected);
  const int lookups = faulty::count(faulty::Call::kNameStatus);
  const int listings = faulty::count(faulty::Call::kListFolder);
  EXPECT_EQ(lookups, 1);
#ifndef _WIN32
  EXPECT_EQ(listings, 0);
#endif
  EXPECT_EQ(records::folder_tells_case_apart("halvok-kx.txt"), expected == LetterCase::kToldApart);
  EXPECT_EQ(records::folder_ignores_case("ABCDE.htm"), expected == LetterCase::kIgnored);
  EXPECT_EQ(records::folder_letter_case("12345"), expected);
  EXPECT_EQ(faulty::count(faulty::Call::kNameStatus), lookups);
  EXPECT_EQ(faulty::count(faulty::Call::kListFolder), listings);
  faulty::remove();
  records::forget_case_blind();
}

// Each answer, and what leaves it untold: neither rule acts on a guess.
TEST_F(RecordsTest, TheFolderTellsCaseApartIgnoresItOrLeavesItUntold) {
  struct Case {
    const char* what;     // the folder
    const char* opened;   // the name asked from
    bool both_spellings;  // HALVOK-KX.TXT lies beside halvok-kx.txt, a file of its own
    bool folds;           // the folder takes HALVOK-KX.TXT for halvok-kx.txt (a seam that does)
    faulty::Call refused; // a call the system refuses, EACCES (kExists: none)
    LetterCase answer;    // the answer
  };
  const Case cases[] = {
      {"a name with no letter has no other spelling", "12345", false, false, faulty::Call::kExists,
       LetterCase::kUntold},
      {"two files bear the two spellings", "halvok-kx.txt", true, false, faulty::Call::kExists, LetterCase::kToldApart},
      {"one file bears both spellings, listed once", "halvok-kx.txt", false, true, faulty::Call::kExists,
       LetterCase::kIgnored},
      {"the lookup refused otherwise than no such file", "halvok-kx.txt", false, false, faulty::Call::kNameStatus,
       LetterCase::kUntold},
      {"the listing refused", "halvok-kx.txt", false, true, faulty::Call::kListFolder, LetterCase::kUntold},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.both_spellings) continue;  // a Windows folder holds one of the two names at most
#endif
    write_file(path("halvok-kx.txt"), "a dictionary\n");
    if (c.both_spellings) write_file(path("HALVOK-KX.TXT"), "another file\n");
    records::forget_case_blind();
    faulty::install();
    if (c.folds) records::os.name_status = faulty::name_status_ignoring_case;
    if (c.refused != faulty::Call::kExists) faulty::fail_from(c.refused, 1, EACCES);
    EXPECT_EQ(records::folder_letter_case(c.opened), c.answer) << c.what;
    faulty::remove();
    records::forget_case_blind();
    if (c.both_spellings) std::remove(path("HALVOK-KX.TXT").c_str());
  }
}

}  // namespace

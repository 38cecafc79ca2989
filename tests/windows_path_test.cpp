// How Windows reads a path given on the command line: the same answers on every system, as
// the Windows build acts on them.
#include "entry/windows_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowsPath, ANameIsOpenedWithoutItsTrailingDotsAndBlanks) {
  struct Case {
    std::string name;    // the last name of a path, as given
    std::string opened;  // the name Windows opens
  };
  const std::vector<Case> cases = {
      {"halvok-kx.txt", "halvok-kx.txt"},
      {"halvok-kx.txt.", "halvok-kx.txt"},
      {"halvok-kx.txt ", "halvok-kx.txt"},
      {"halvok-kx.txt. . ..", "halvok-kx.txt"},
      {"HALVOK-KX.TXT...", "HALVOK-KX.TXT"},
      // Only the end: dots and blanks inside stay, and so do those before the name.
      {" halvok-kx .txt", " halvok-kx .txt"},
      {".halvok-kx.txt.", ".halvok-kx.txt"},
      {"halvok-kx.txt.\t", "halvok-kx.txt.\t"},  // a tab is no blank
      {"...", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_path::name_as_opened(c.name), c.opened) << "'" << c.name << "'";
}

TEST(WindowsPath, AColonPastTheDriveNamesAStreamOfAFile) {
  struct Case {
    std::string path;  // a path as given
    bool stream;       // it names a stream of a file
  };
  const std::vector<Case> cases = {
      {"C:\\site\\halvok-kx.txt::$DATA", true},
      {"C:\\site\\halvok-kx.txt:notes", true},
      {"C:\\site:hidden\\halvok-kx.txt", true},
      {"site\\halvok-kx.txt::$DATA", true},
      {"halvok-kx.txt:", true},
      {"\\\\?\\C:\\site\\halvok-kx.txt:x", true},
      {"\\\\server\\share\\site:x", true},
      {"C:x:y", true},
      {"1:\\site", true},  // no drive letter: the ':' is a stream's
      // A drive, after "\\?\" or "\\.\" too, is no stream.
      {"C:\\site\\halvok-kx.txt", false},
      {"c:site", false},
      {"C:", false},
      {"Z:/tmp/site/", false},
      {"\\\\?\\C:\\site", false},
      {"//?/C:/site", false},
      {"\\\\.\\D:\\site", false},
      {"\\\\?\\UNC\\server\\share\\site", false},
      {"\\\\server\\share\\site", false},
      {"site", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_path::names_a_stream(c.path), c.stream) << c.path;
}

TEST(WindowsPath, AFolderIsWithinAnotherWhenItIsItOrLiesInsideIt) {
  struct Case {
    std::string path;    // the working directory
    std::string folder;  // the folder it is compared with
    bool within;         // it is that folder or lies inside it
  };
  const std::vector<Case> cases = {
      {"C:\\windows", "C:\\windows", true},
      {"C:\\Windows\\", "C:\\windows", true},
      {"c:\\WINDOWS", "C:\\Windows\\", true},
      {"C:\\Windows\\System32", "C:\\Windows", true},
      {"C:\\Windows/System32/drivers", "C:\\Windows", true},
      {"C:\\x", "C:\\", true},
      // A name that only begins as the folder's is another folder.
      {"C:\\windows-site", "C:\\windows", false},
      {"C:\\windows.old\\site", "C:\\windows", false},
      {"C:\\", "C:\\windows", false},
      {"D:\\windows", "C:\\windows", false},
      {"C:\\site", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_path::within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

TEST(WindowsPath, APathIsFullyQualifiedOnlyFromADriveAndASeparatorOrFromAShare) {
  struct Case {
    std::string path;      // a path as given
    bool fully_qualified;  // it is read from a root alone, whatever the working directory
  };
  const std::vector<Case> cases = {
      {"C:\\site", true},
      {"c:/site", true},
      {"Z:\\", true},
      {"\\\\server\\share\\site", true},
      {"\\\\?\\C:\\site", true},
      {"\\\\.\\D:\\site", true},
      {"//server/share", true},
      // Read against the working directory, or its drive: a long working directory Windows could
      // not give the program leaves them in the Windows folder.
      {".", false},
      {"..", false},
      {"halvok-kx.txt", false},
      {"site\\halvok-kx.txt", false},
      {".\\site", false},
      {"C:site", false},
      {"C:", false},
      {"\\site", false},
      {"/site", false},
      {"1:\\site", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_path::fully_qualified(c.path), c.fully_qualified) << c.path;
}

}  // namespace

// Every line of the pages, the index and the scratch file, written through a unit into a
// real file and compared with the format's literal texts.
#include "halvok-kx-lines.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/records.hpp"
#include "test_support.hpp"

namespace {

using halvok::Field;

template <std::size_t N>
Field<N> make_field(const std::string& text) {
  Field<N> f;
  f.fill(' ');
  text.copy(f.data(), N);
  return f;
}

// Writes with `write` on a unit connected to a file, and returns what the file holds.
std::string written_by(const std::function<void(int)>& write) {
  test_support::TempDir folder;
  char here[4096];
  EXPECT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(::chdir(folder.path.c_str()), 0);
  records::start();
  records::open(3, "line.txt");
  write(3);
  records::close(3);
  std::string content = test_support::read_file(folder.file("line.txt"));
  EXPECT_EQ(::chdir(here), 0);
  return content;
}

const std::string kHeaderText =
    "<HTML><BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\">"
    "<font size=6>HALVOK</font><P><HR><P>";

TEST(PageAndIndexLines, AreWrittenExactlyAsTheFormatSays) {
  const Field<5> key = make_field<5>("19968");
  const Field<5> blank_key = make_field<5>("12 3 ");
  const Field<194> entry = make_field<194>(" \xe4\xb8\x80 y\xc4\xab one");
  halvok::Header header;
  header.entries = make_field<5>("26404");
  header.name = make_field<48>("Sample name");
  header.code = make_field<24>("UTF-8");
  header.conv = make_field<41>("conv text");

  struct Case {
    const char* what;                 // the line
    std::function<void(int)> write;   // the operation
    std::string expected;             // the line and its line end
    std::size_t length;               // characters, line end left out
  };
  const std::vector<Case> cases = {
      {"page header", halvok::write_page_header, " " + kHeaderText + "\n", 113},
      {"title", [&](int u) { halvok::write_title(u, key); },
       "<font size=6 color=\"#0000FF\"> &#19968; </font><P>\n", 49},
      {"title of a key with blanks", [&](int u) { halvok::write_title(u, blank_key); },
       "<font size=6 color=\"#0000FF\"> &#12 3 ; </font><P>\n", 49},
      {"entry", [&](int u) { halvok::write_entry(u, entry); },
       "<br> \xe4\xb8\x80 y\xc4\xab one" + std::string(194 - 12, ' ') + "\n", 198},
      {"back-link", halvok::write_back_link, " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n", 52},
      {"statistics", [&](int u) { halvok::write_statistics(u, header); },
       "<P><HR><P>26404 entries<BR>Sample name" + std::string(48 - 11, ' ') + "<BR>UTF-8" +
           std::string(24 - 5, ' ') + "<BR>conv text" + std::string(41 - 9, ' ') + "<P>\n",
       151},
      {"read-me", halvok::write_read_me, " <a href=\"halvok_readme.htm\">Read me</a>\n", 40},
      {"page end", halvok::write_page_end, " </body></html>\n", 15},
      {"index header", halvok::write_index_header, " " + kHeaderText + "\n", 113},
      {"index link", [&](int u) { halvok::write_index_link(u, key); },
       "<a href=\"19968.htm\">&#19968;</a> \n", 33},
      {"index link of a key with blanks", [&](int u) { halvok::write_index_link(u, blank_key); },
       "<a href=\"12 3 .htm\">&#12 3 ;</a> \n", 33},
      {"index end", halvok::write_index_end, " </BODY></HTML>\n", 15},
      {"scratch name", [&](int u) { halvok::write_scratch_name(u, blank_key); }, "12 3 .htm\n", 9},
  };
  for (const Case& c : cases) {
    std::string line = written_by(c.write);
    EXPECT_EQ(line, c.expected) << c.what;
    EXPECT_EQ(line.size(), c.length + 1) << c.what;
  }
}

TEST(PageAndIndexLines, AnEntryOfBlanksKeepsAllItsColumns) {
  const Field<194> blanks = make_field<194>("");
  EXPECT_EQ(written_by([&](int u) { halvok::write_entry(u, blanks); }), "<br>" + std::string(194, ' ') + "\n");
}

}  // namespace

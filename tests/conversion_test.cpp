// Every line of the pages, the index and the scratch file, written through a unit into a
// real file and compared with the format's literal texts.
#include "conversion/halvok-kx-lines.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/records.hpp"
#include "records/state.hpp"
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

// Writes with `write` on a unit connected to a file, and returns what the file holds. Each call
// writes in a folder of its own, and the layer begins again after it: the folder goes, and a
// later file may take the number its file had.
std::string written_by(const std::function<void(int)>& write) {
  static int calls = 0;
  const std::string name = "line" + std::to_string(++calls) + ".txt";
  test_support::TempDir folder;
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  records::start();
  records::open(3, name);
  write(3);
  records::close(3);
  std::string content = test_support::read_file(folder.file(name));
  records::begin_again();
  std::filesystem::current_path(here);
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
  header.code = make_field<24>("UTF-8, decimal keys");
  header.conv = make_field<41>("conv text");

  struct Case {
    const char* what;                 // the line
    std::function<void(int)> write;   // the operation
    std::string expected;             // the line and its line end
    std::size_t length;               // characters, line end left out
  };
  const std::vector<Case> cases = {
      {"page and index header", [&](int u) { halvok::write_header(u, header); }, " " + kHeaderText + "\n", 113},
      {"title", [&](int u) { halvok::write_title(u, key); },
       "<font size=6 color=\"#0000FF\"> &#19968; </font><P>\n", 49},
      {"entry", [&](int u) { halvok::write_entry(u, entry); },
       "<br> \xe4\xb8\x80 y\xc4\xab one" + std::string(194 - 12, ' ') + "\n", 198},
      {"back-link", halvok::write_back_link, " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n", 52},
      {"statistics", [&](int u) { halvok::write_statistics(u, header); },
       "<P><HR><P>26404 entries<BR>Sample name" + std::string(48 - 11, ' ') + "<BR>UTF-8, decimal keys" +
           std::string(24 - 19, ' ') + "<BR>conv text" + std::string(41 - 9, ' ') + "<P>\n",
       151},
      {"read-me", halvok::write_read_me, " <a href=\"halvok_readme.htm\">Read me</a>\n", 40},
      {"page end", halvok::write_page_end, " </body></html>\n", 15},
      {"index link", [&](int u) { halvok::write_index_link(u, key); },
       "<a href=\"19968.htm\">&#19968;</a> \n", 33},
      {"index end", halvok::write_index_end, " </BODY></HTML>\n", 15},
      {"scratch name", [&](int u) { halvok::write_scratch_name(u, blank_key); }, "12 3 .htm\n", 9},
  };
  for (const Case& c : cases) {
    std::string line = written_by(c.write);
    EXPECT_EQ(line, test_support::native(c.expected)) << c.what;
    EXPECT_EQ(line.size(), c.length + test_support::kNativeLineEnd.size()) << c.what;
  }
}

// Keys that are not five digits: the link target names the page file byte for byte, the
// character reference holds the key without its surrounding blanks, the file name keeps them.
TEST(PageAndIndexLines, KeysWithBlanksGiveWorkingTargetsAndReferences) {
  struct Case {
    std::string key;           // the five columns
    std::string title;         // the title line
    std::string index_link;    // the index link line
    std::string scratch_name;  // the scratch name line
  };
  const std::vector<Case> cases = {
      {"19968", "<font size=6 color=\"#0000FF\"> &#19968; </font><P>", "<a href=\"19968.htm\">&#19968;</a> ",
       "19968.htm"},
      {"  916", "<font size=6 color=\"#0000FF\"> &#916; </font><P>", "<a href=\"%20%20916.htm\">&#916;</a> ",
       "  916.htm"},
      {" 1044", "<font size=6 color=\"#0000FF\"> &#1044; </font><P>", "<a href=\"%201044.htm\">&#1044;</a> ",
       " 1044.htm"},
      {"2    ", "<font size=6 color=\"#0000FF\"> &#2; </font><P>", "<a href=\"2%20%20%20%20.htm\">&#2;</a> ",
       "2    .htm"},
      {"12 3 ", "<font size=6 color=\"#0000FF\"> &#12 3; </font><P>", "<a href=\"12%203%20.htm\">&#12 3;</a> ",
       "12 3 .htm"},
      {"     ", "<font size=6 color=\"#0000FF\"> &#; </font><P>", "<a href=\"%20%20%20%20%20.htm\">&#;</a> ",
       "     .htm"},
      {"Az-_~", "<font size=6 color=\"#0000FF\"> &#Az-_~; </font><P>", "<a href=\"Az-_~.htm\">&#Az-_~;</a> ",
       "Az-_~.htm"},
      {"1&%\xc3\xa9", "<font size=6 color=\"#0000FF\"> &#1&%\xc3\xa9; </font><P>",
       "<a href=\"1%26%25%C3%A9.htm\">&#1&%\xc3\xa9;</a> ", "1&%\xc3\xa9.htm"},
      {"\t?#\"+", "<font size=6 color=\"#0000FF\"> &#\t?#\"+; </font><P>",
       "<a href=\"%09%3F%23%22%2B.htm\">&#\t?#\"+;</a> ", "\t?#\"+.htm"},
  };
  for (const Case& c : cases) {
    const Field<5> key = make_field<5>(c.key);
    EXPECT_EQ(written_by([&](int u) { halvok::write_title(u, key); }), test_support::native(c.title + "\n")) << c.key;
    EXPECT_EQ(written_by([&](int u) { halvok::write_index_link(u, key); }), test_support::native(c.index_link + "\n")) << c.key;
    EXPECT_EQ(written_by([&](int u) { halvok::write_scratch_name(u, key); }), test_support::native(c.scratch_name + "\n")) << c.key;
  }
}

// Every byte value as a key byte: the link target keeps the ASCII letters, the digits and
// "-._~" as they are and spells every other byte as '%' and two upper-case hex digits.
TEST(PageAndIndexLines, TheLinkTargetKeepsOnlyLettersDigitsAndFourMarks) {
  const std::string kept = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  const std::string hex = "0123456789ABCDEF";
  const std::string start = "<a href=\"";
  const std::string end = ".htm\">";
  for (std::size_t value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const std::string spelled =
        kept.find(byte) != std::string::npos ? std::string(1, byte) : std::string{'%', hex[value >> 4], hex[value & 15u]};
    std::string expected;
    for (int k = 0; k < 5; ++k) expected += spelled;
    const std::string line = written_by([&](int u) { halvok::write_index_link(u, make_field<5>(std::string(5, byte))); });
    const std::size_t stop = line.find(end, start.size());
    ASSERT_EQ(line.compare(0, start.size(), start), 0) << "byte " << value << ": " << line;
    ASSERT_NE(stop, std::string::npos) << "byte " << value << ": " << line;
    EXPECT_EQ(line.substr(start.size(), stop - start.size()), expected) << "byte " << value;
  }
}

// The page and index headers declare the character set that the code field names, when a
// browser takes that name from a meta element; the name goes out as written, without the
// blanks around it.
TEST(PageAndIndexLines, HeadersDeclareTheCharacterSetTheCodeFieldNames) {
  const std::string body = kHeaderText.substr(6);  // after "<HTML>"
  struct Case {
    std::string code;      // the header's code field, before padding
    std::string declared;  // the charset declared, or "" for none
  };
  const std::vector<Case> cases = {
      {"UTF-8", "UTF-8"},
      {"euc-jp", "euc-jp"},
      {"EUC-JP", "EUC-JP"},
      {"x-euc-jp", "x-euc-jp"},
      {"   Shift_JIS", "Shift_JIS"},
      {"  sjis  ", "sjis"},
      {"Windows-31J", "Windows-31J"},
      {"latin1", "latin1"},
      {"GBK", "GBK"},
      {"big5", "big5"},
      {"KOI8-R", "KOI8-R"},
      {"iso-2022-jp", "iso-2022-jp"},
      {"cseucpkdfmtjapanese", "cseucpkdfmtjapanese"},
      {"x-user-defined", "x-user-defined"},
      {"UTF-8, decimal keys", ""},  // free text
      {"", ""},
      {"EUC JP", ""},
      {"euc-jp\t", ""},
      {"eucjp", ""},
      {"utf-16le", ""},  // a meta element cannot declare UTF-16
      {"UTF-16", ""},
      {"unicodeFFFE", ""},
      {"replacement", ""},  // nor the replacement encoding
      {"ISO-2022-KR", ""},
      {"hz-gb-2312", ""},
  };
  for (const Case& c : cases) {
    halvok::Header header;
    header.code = make_field<24>(c.code);
    const std::string expected = test_support::native(
        " <HTML>" + (c.declared.empty() ? std::string() : "<meta charset=\"" + c.declared + "\">") + body + "\n");
    EXPECT_EQ(written_by([&](int u) { halvok::write_header(u, header); }), expected) << c.code;
  }
  halvok::Header euc_jp;
  euc_jp.code = make_field<24>("EUC-JP");
  EXPECT_EQ(written_by([&](int u) { halvok::write_header(u, euc_jp); }),
            test_support::native(" <HTML><meta charset=\"EUC-JP\"><BODY bgcolor=\"#FFFFFF\" text=\"#000000\" "
                                 "link=\"#0000FF\" vlink=\"#FF00FF\"><font size=6>HALVOK</font><P><HR><P>\n"));
}

// The header line is built once and written again while the code field stays the same; a
// header with another code field, or one that differs from it in a blank only, gets its own.
TEST(PageAndIndexLines, AHeaderWrittenAgainIsTheLineItsOwnCodeFieldMakes) {
  const std::string body = kHeaderText.substr(6);  // after "<HTML>"
  const std::string plain = " <HTML>" + body + "\n";
  const std::string utf8 = " <HTML><meta charset=\"UTF-8\">" + body + "\n";
  const std::string euc = " <HTML><meta charset=\"euc-jp\">" + body + "\n";
  halvok::Header a;
  a.code = make_field<24>("UTF-8");
  halvok::Header b;
  b.code = make_field<24>("UTF-8, decimal keys");
  halvok::Header c;
  c.code = make_field<24>(" euc-jp");
  halvok::Header d;
  d.code = make_field<24>("euc-jp");
  EXPECT_EQ(written_by([&](int u) {
              for (const halvok::Header* header : {&a, &a, &b, &b, &a, &c, &d, &c, &a}) halvok::write_header(u, *header);
            }),
            test_support::native(utf8 + utf8 + plain + plain + utf8 + euc + euc + euc + utf8));
  // The same code field in another header, its other fields changed.
  halvok::Header e = a;
  e.name = make_field<48>("another name");
  EXPECT_EQ(written_by([&](int u) { halvok::write_header(u, e); }), test_support::native(utf8));
}

// A header of 26404 entries, "Sample name", "UTF-8" and "conv text", each field padded.
halvok::Header sample_header() {
  halvok::Header header;
  header.entries = make_field<5>("26404");
  header.name = make_field<48>("Sample name");
  header.code = make_field<24>("UTF-8");
  header.conv = make_field<41>("conv text");
  return header;
}

// The statistics line is assembled once and written again while the header stays the same; a
// header that differs in any field gets its own.
TEST(PageAndIndexLines, AStatisticsLineWrittenAgainIsTheLineItsOwnHeaderMakes) {
  halvok::Header a = sample_header();
  halvok::Header b = a;
  b.entries = make_field<5>("  123");
  halvok::Header c = a;
  c.name = make_field<48>("Sample nameX");
  halvok::Header d = a;
  d.code = make_field<24>("EUC-JP");
  halvok::Header e = a;
  e.conv = make_field<41>("conv text.");
  auto line = [](const std::string& entries, const std::string& name, const std::string& code,
                 const std::string& conv) {
    return "<P><HR><P>" + entries + " entries<BR>" + name + std::string(48 - name.size(), ' ') + "<BR>" + code +
           std::string(24 - code.size(), ' ') + "<BR>" + conv + std::string(41 - conv.size(), ' ') + "<P>\n";
  };
  const std::string la = line("26404", "Sample name", "UTF-8", "conv text");
  const std::string lb = line("  123", "Sample name", "UTF-8", "conv text");
  const std::string lc = line("26404", "Sample nameX", "UTF-8", "conv text");
  const std::string ld = line("26404", "Sample name", "EUC-JP", "conv text");
  const std::string le = line("26404", "Sample name", "UTF-8", "conv text.");
  EXPECT_EQ(written_by([&](int u) {
              for (const halvok::Header* header : {&a, &a, &b, &a, &c, &c, &d, &e, &a}) {
                halvok::write_statistics(u, *header);
              }
            }),
            test_support::native(la + la + lb + la + lc + lc + ld + le + la));
}

// The progress line tells each count as its own digits, whether it comes one less than the last
// (stepped down in place), the same again, or after a jump either way.
TEST(PageAndIndexLines, AProgressLineTellsItsOwnCountWhateverCameBefore) {
  const long long counts[] = {26403, 26402, 26401, 26400, 26399, 10001, 10000, 9999, 9999, 100, 99, 98,
                              10,    9,     1,     0,     0,     5,     4,     26403, 3,   2,  1,  0};
  std::string expected;
  for (long long left : counts) expected += " Entries left to write =  " + std::to_string(left) + "\n";
  EXPECT_EQ(written_by([&](int u) {
              for (long long left : counts) halvok::write_progress(u, left);
            }),
            test_support::native(expected));
}

// A page's last three lines, built once while the header stays the same: the statistics line of
// each header, the read-me line and the page end line.
TEST(PageAndIndexLines, APageTailIsTheStatisticsReadMeAndPageEndLines) {
  halvok::Header a = sample_header();
  halvok::Header b = a;
  b.conv = make_field<41>("other conv");
  auto tail = [](const std::string& conv) {
    return "<P><HR><P>26404 entries<BR>Sample name" + std::string(48 - 11, ' ') + "<BR>UTF-8" +
           std::string(24 - 5, ' ') + "<BR>" + conv + std::string(41 - conv.size(), ' ') + "<P>\n" +
           " <a href=\"halvok_readme.htm\">Read me</a>\n </body></html>\n";
  };
  EXPECT_EQ(written_by([&](int u) {
              halvok::write_entry(u, make_field<194>("x"));
              for (const halvok::Header* header : {&a, &a, &b, &a}) halvok::write_page_tail(u, *header);
            }),
            test_support::native("<br>x" + std::string(193, ' ') + "\n" + tail("conv text") + tail("conv text") +
                                 tail("other conv") + tail("conv text")));
  // On a unit whose writing it begins, too.
  EXPECT_EQ(written_by([&](int u) { halvok::write_page_tail(u, b); }), test_support::native(tail("other conv")));
}

TEST(PageAndIndexLines, AnEntryOfBlanksKeepsAllItsColumns) {
  const Field<194> blanks = make_field<194>("");
  EXPECT_EQ(written_by([&](int u) { halvok::write_entry(u, blanks); }),
            test_support::native("<br>" + std::string(194, ' ') + "\n"));
}

}  // namespace

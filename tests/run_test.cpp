// Whole runs of the program, as a real process in a temporary folder.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.hpp"
#include "tools/sample.hpp"

namespace {

using test_support::exists;
using test_support::read_file;
using test_support::run_program;
using test_support::split_lines;
using test_support::TempDir;
using test_support::write_file;

constexpr int kEntries = 26404;
constexpr int kFailure = 2;

const std::string kHeaderText =
    "<HTML><BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\">"
    "<font size=6>HALVOK</font><P><HR><P>";
const std::string kReadLine = " File has been read, beginning to create individual dictionary files";
const std::string kByeLine = " All files have been written. Bye!!";
// The last note of a complete run in a folder without the read-me page, which these tests do not write.
const std::string kNoReadMe =
    "note: this folder has no halvok_readme.htm, the read-me page that every page and the index link to; halvok-kx "
    "does not write it\n";

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string columns(const std::string& line, std::size_t from, std::size_t width) {
  return pad(from < line.size() ? line.substr(from, width) : std::string(), width);
}

const std::string kTestHeader =
    "26404  " + pad("Test dictionary", 48) + " " + pad("UTF-8", 24) + " " + pad("test conversion", 41);

// A dictionary of the test header and 26404 entry lines made by `entry_line` (k from 1).
std::string dictionary(const std::function<std::string(int)>& entry_line, const std::string& header = kTestHeader) {
  std::string text = header + "\n";
  for (int k = 1; k <= kEntries; ++k) text += entry_line(k) + "\n";
  return text;
}

// The header text of the pages and the index for the code fields these tests use: "UTF-8"
// (the test header's and the sample's) is declared as the character set, "UTF-" names none.
std::string header_text_for(const std::string& code_field) {
  if (code_field == pad("UTF-8", 24)) return "<HTML><meta charset=\"UTF-8\">" + kHeaderText.substr(6);
  if (code_field == pad("UTF-", 24)) return kHeaderText;
  if (code_field == pad("  utf8", 24)) return "<HTML><meta charset=\"utf8\">" + kHeaderText.substr(6);
  if (code_field == pad("Shift_JIS", 24)) return "<HTML><meta charset=\"Shift_JIS\">" + kHeaderText.substr(6);
  if (code_field == pad("UTF-8, decimal keys", 24) || code_field == pad("", 24) || code_field == pad("UTF-16LE", 24)) {
    return kHeaderText;
  }
  ADD_FAILURE() << "no header text known for the code field \"" << code_field << "\"";
  return kHeaderText;
}

// How the index link's target and the character reference spell the keys these tests use.
struct Spelling {
  std::string target;     // inside href="...", before ".htm"
  std::string reference;  // inside "&#" and ";"
};

Spelling spelling_of(const std::string& key) {
  if (key.find_first_not_of("0123456789") == std::string::npos) return {key, key};
  static const std::map<std::string, Spelling> others = {
      {"     ", {"%20%20%20%20%20", ""}},
      {"123  ", {"123%20%20", "123"}},
      {"12 3 ", {"12%203%20", "12 3"}},
      {"2    ", {"2%20%20%20%20", "2"}},
      {"3    ", {"3%20%20%20%20", "3"}},
      {"4    ", {"4%20%20%20%20", "4"}},
      {"  916", {"%20%20916", "916"}},
      {" 1044", {"%201044", "1044"}},
      {"abcde", {"abcde", "abcde"}},
      {"ab   ", {"ab%20%20%20", "ab"}},
      {"-1   ", {"-1%20%20%20", "-1"}},
      {"x y z", {"x%20y%20z", "x y z"}},
      {"12\x7f" "34", {"12%7F34", "12\x7f" "34"}},
      {"\xc3\xa9   ", {"%C3%A9%20%20%20", "\xc3\xa9"}},
      {"\xe9    ", {"%E9%20%20%20%20", "\xe9"}},
  };
  const auto found = others.find(key);
  if (found != others.end()) return found->second;
  ADD_FAILURE() << "no spelling known for the key \"" << key << "\"";
  return {key, key};
}

// What a complete run must write, worked out from the dictionary and the format's texts.
struct Site {
  std::vector<std::string> keys;             // page keys in index order
  std::map<std::string, std::string> pages;  // file name -> content
  std::string index;                         // content of cindex.html
};

Site expected_site(const std::string& dictionary_text) {
  std::vector<std::string> lines = split_lines(dictionary_text);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  const std::string& header = lines.at(0);
  const std::string statistics = "<P><HR><P>" + columns(header, 0, 5) + " entries<BR>" + columns(header, 7, 48) +
                                 "<BR>" + columns(header, 56, 24) + "<BR>" + columns(header, 81, 41) + "<P>\n";
  Site site;
  std::map<std::string, std::string> bodies;
  for (int k = 1; k <= kEntries; ++k) {
    const std::string& line = lines.at(static_cast<std::size_t>(k));
    std::string key = columns(line, 0, 5);
    if (bodies.find(key) == bodies.end()) site.keys.push_back(key);
    bodies[key] += "<br>" + columns(line, 5, 194) + "\n";
  }
  const std::string header_text = header_text_for(columns(header, 56, 24));
  site.index = " " + header_text + "\n";
  for (const std::string& key : site.keys) {
    const Spelling spelling = spelling_of(key);
    site.index += "<a href=\"" + spelling.target + ".htm\">&#" + spelling.reference + ";</a> \n";
    site.pages[key + ".htm"] = " " + header_text + "\n<font size=6 color=\"#0000FF\"> &#" + spelling.reference +
                               "; </font><P>\n" + bodies[key] +
                               " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n" + statistics +
                               " <a href=\"halvok_readme.htm\">Read me</a>\n </body></html>\n";
  }
  site.index += statistics + " <a href=\"halvok_readme.htm\">Read me</a>\n </BODY></HTML>\n";
  return site;
}

// The notes a complete run gives of the entry lines of `dictionary_text` longer than 199 columns
// (carriage returns before line feeds are no columns) and, of a UTF-8 dictionary, of those whose
// column 200 continues a character; "" when there are none.
std::string long_line_notes(const std::string& dictionary_text, bool utf8) {
  std::vector<long> long_lines;
  std::vector<long> cut;
  const std::vector<std::string> lines = split_lines(dictionary_text);
  for (std::size_t k = 1; k <= kEntries && k < lines.size(); ++k) {
    std::string line = lines[k];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= 199) continue;
    long_lines.push_back(static_cast<long>(k) + 1);
    if (utf8 && (static_cast<unsigned char>(line[199]) & 0xC0) == 0x80) cut.push_back(static_cast<long>(k) + 1);
    // EUC-JP's two-byte characters are two bytes above 0x7f: column 199 ends inside one when the
    // bytes above 0x7f that end there are odd in number.
    std::size_t high = 0;
    while (!utf8 && high < 199 && static_cast<unsigned char>(line[198 - high]) > 0x7f) ++high;
    if (high % 2 == 1) cut.push_back(static_cast<long>(k) + 1);
  }
  auto listed = [](const std::vector<long>& numbers) {
    std::string list = numbers.size() == 1 ? "; line " : "; lines ";
    for (std::size_t k = 0; k < numbers.size() && k < 5; ++k) list += (k > 0 ? ", " : "") + std::to_string(numbers[k]);
    return list + (numbers.size() > 5 ? ", ...\n" : "\n");
  };
  std::string notes;
  if (!long_lines.empty()) {
    notes += "note: " + std::to_string(long_lines.size()) +
             (long_lines.size() == 1 ? " entry line is" : " entry lines are") +
             " longer than 199 columns: the columns past 199 were not converted" + listed(long_lines);
  }
  if (!cut.empty()) {
    notes += "note: " + std::to_string(cut.size()) + (cut.size() == 1 ? " entry line ends" : " entry lines end") +
             (utf8 ? " inside a UTF-8 character at column 199: a page then holds that character cut, which is invalid UTF-8"
                   : " inside an EUC-JP character at column 199: a page then holds that character cut, which is "
                     "invalid EUC-JP") +
             listed(cut);
  }
  return notes;
}

// The whole console output of a complete run.
std::string expected_console() {
  std::string out = kReadLine + "\n";
  for (int left = kEntries - 1; left >= 0; --left) out += " Entries left to write =  " + std::to_string(left) + "\n";
  return out + kByeLine + "\n";
}

void expect_site(const TempDir& folder, const Site& site) {
  EXPECT_EQ(read_file(folder.file("cindex.html")), site.index);
  for (const auto& [name, content] : site.pages) {
    EXPECT_EQ(read_file(folder.file(name)), content) << name;
  }
  ASSERT_FALSE(site.keys.empty());
  EXPECT_EQ(read_file(folder.file("filename.txt")), site.keys.back() + ".htm\n");
  EXPECT_FALSE(exists(folder.file("fort.3")));
}

test_support::RunResult run_on(const TempDir& folder, const std::string& dictionary_text) {
  write_file(folder.file("halvok-kx.txt"), dictionary_text);
  return run_program(folder.path);
}

// A run that ended with `diagnostic` while it read the dictionary: nothing on standard output,
// and the folder holds only the dictionary, with the bytes `dictionary_text`.
void expect_ended_reading(const TempDir& folder, const test_support::RunResult& result,
                          const std::string& dictionary_text, const std::string& diagnostic, const char* what) {
  EXPECT_EQ(result.status, kFailure) << what;
  EXPECT_EQ(result.err, diagnostic) << what;
  EXPECT_EQ(result.out, "") << what;
  EXPECT_EQ(test_support::list_folder(folder.path), std::vector<std::string>{"halvok-kx.txt"}) << what;
  EXPECT_EQ(read_file(folder.file("halvok-kx.txt")), dictionary_text) << what;
}

TEST(SampleRun, WritesTheWholeSite) {
  TempDir folder;
  const std::string& sample = test_support::sample_dictionary();
  auto result = run_on(folder, sample);
  ASSERT_EQ(result.status, 0) << result.err;
  // Its long lines, some of them cut inside a character, are all it has to tell of the dictionary.
  EXPECT_EQ(result.err, long_line_notes(sample, true) + kNoReadMe);
  EXPECT_NE(long_line_notes(sample, true), "");

  std::vector<std::string> out = split_lines(result.out);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kEntries + 2));
  EXPECT_EQ(out.front(), kReadLine);
  EXPECT_EQ(out[1], " Entries left to write =  26403");
  EXPECT_EQ(out[kEntries], " Entries left to write =  0");
  EXPECT_EQ(out.back(), kByeLine);
  EXPECT_EQ(result.out, expected_console());

  Site site = expected_site(sample);
  EXPECT_GT(site.keys.size(), 1000u);
  EXPECT_EQ(split_lines(read_file(folder.file("cindex.html"))).size(), site.keys.size() + 4);
  expect_site(folder, site);
  // Exactly the pages, the index, the scratch file and the dictionary.
  EXPECT_EQ(test_support::list_folder(folder.path).size(), site.keys.size() + 3);

  // One page spelled out line by line from the dictionary's own first entries.
  std::vector<std::string> dict = split_lines(sample);
  std::vector<std::string> page = split_lines(read_file(folder.file(dict[1].substr(0, 5) + ".htm")));
  ASSERT_GE(page.size(), 7u);
  // The sample's code field is "UTF-8": the page declares it, and a browser reads the page in it
  // whatever a server says or leaves unsaid.
  EXPECT_EQ(page[0],
            " <HTML><meta charset=\"UTF-8\"><BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" "
            "vlink=\"#FF00FF\"><font size=6>HALVOK</font><P><HR><P>");
  EXPECT_EQ(page[1], "<font size=6 color=\"#0000FF\"> &#" + dict[1].substr(0, 5) + "; </font><P>");
  EXPECT_EQ(page[2], "<br>" + columns(dict[1], 5, 194));
  EXPECT_EQ(page[2].size(), 198u);
  EXPECT_EQ(page[page.size() - 4], " <P><HR><P><a href=\"cindex.html\">Character Index</a>");
  EXPECT_EQ(page[page.size() - 3], "<P><HR><P>26404 entries<BR>" + pad("Halvok sample dictionary of CJK characters", 48) +
                                       "<BR>" + pad("UTF-8", 24) + "<BR>" + pad("generated sample, deterministic", 41) +
                                       "<P>");
  EXPECT_EQ(page[page.size() - 3].size(), 151u);
  EXPECT_EQ(page[page.size() - 2], " <a href=\"halvok_readme.htm\">Read me</a>");
  EXPECT_EQ(page.back(), " </body></html>");
}

TEST(ReadingPhase, TakesEveryLineShapeTheFormatAllows) {
  struct Case {
    const char* what;                                 // the case
    std::function<std::string(int)> entry_line;       // the dictionary's entry lines
    std::string header;                               // its header line
  };
  const std::vector<Case> cases = {
      {"a header of 60 columns", [](int) { return std::string("20000 text"); }, kTestHeader.substr(0, 60)},
      {"short, empty, long and keyless lines",
       [](int k) -> std::string {
         switch (k % 7) {
           case 0: return "";                                           // a key of five blanks
           case 1: return "123";                                        // a key of 3 characters and 2 blanks
           case 2: return "20000" + std::string(250, 'L') + "tail";     // columns past 199 dropped
           case 3: return "20000\xe4\xb8\x80";                           // multi-byte text
           case 4: return "20001" + std::string(194, 'x');              // exactly 199 columns
           case 5: return "12 3 inner blanks in the key";
           default: return "20000";                                     // just the key
         }
       },
       kTestHeader},
      {"a header whose count says something else", [](int k) { return k % 2 ? "30000 odd" : "30001 even"; },
       "00012" + kTestHeader.substr(5)},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string text = dictionary(c.entry_line, c.header);
    auto result = run_on(folder, text);
    ASSERT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    expect_site(folder, expected_site(text));
  }
}

TEST(ReadingPhase, ASixtyColumnHeaderGivesBlankTailsInTheStatistics) {
  TempDir folder;
  auto result = run_on(folder, dictionary([](int) { return "20000 text"; }, kTestHeader.substr(0, 60)));
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> index = split_lines(read_file(folder.file("cindex.html")));
  ASSERT_EQ(index.size(), 5u);
  EXPECT_EQ(index[2], "<P><HR><P>26404 entries<BR>" + pad("Test dictionary", 48) + "<BR>" + pad("UTF-", 24) +
                          "<BR>" + std::string(41, ' ') + "<P>");
}

TEST(ReadingPhase, CrLfLineEndsReadAsLineFeeds) {
  const std::string lf = dictionary([](int k) { return std::to_string(20000 + k / 1000) + " entry " + std::to_string(k); });
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TempDir folder;
  auto result = run_on(folder, crlf);
  ASSERT_EQ(result.status, 0) << result.err;
  expect_site(folder, expected_site(lf));
}

TEST(ReadingPhase, LinesAfterTheLastEntryAreNeverRead) {
  const std::string text = dictionary([](int k) { return k < 100 ? "20000 a" : "20001 b"; });
  TempDir folder;
  auto result = run_on(folder, text + "99999 never\n99998 never either\n");
  ASSERT_EQ(result.status, 0) << result.err;
  expect_site(folder, expected_site(text));
  EXPECT_FALSE(exists(folder.file("99999.htm")));
  EXPECT_EQ(test_support::list_folder(folder.path).size(), 5u);
}

TEST(ReadingPhase, ALastLineWithoutItsLineEndCountsOnlyAtFullWidth) {
  const std::string body = dictionary([](int) { return "20000 " + std::string(193, 'w'); });
  std::string full = body.substr(0, body.size() - 1);  // the last line keeps all 199 columns
  TempDir accepted;
  auto ok = run_on(accepted, full);
  EXPECT_EQ(ok.status, 0) << ok.err;
  expect_site(accepted, expected_site(body));

  std::string short_last = body.substr(0, body.size() - 2);  // 198 columns, no line end
  TempDir refused;
  auto bad = run_on(refused, short_last);
  EXPECT_EQ(bad.status, kFailure);
  EXPECT_EQ(bad.err,
            "fmt: end of file\n"
            "apparent state: unit 1 named halvok-kx.txt\n"
            "line 26405 is missing or cut short; entry lines found: 26403\n"
            "halvok-kx.txt must hold a header line and 26404 entry lines\n"
            "to convert fewer entry lines, repeat the last one until the file has 26405 lines: the copies join its "
            "page and no page is added (README: Fewer entry lines)\n");
  EXPECT_EQ(bad.out, "");
  EXPECT_FALSE(exists(refused.file("cindex.html")));
}

TEST(ReadingPhase, AMissingEmptyOrShortDictionaryEndsTheRunAtTheLineItLacks) {
  const std::string first_lines = "fmt: end of file\napparent state: unit 1 named halvok-kx.txt\n";
  const std::string must_hold = "halvok-kx.txt must hold a header line and 26404 entry lines\n";
  // Told when some entry lines are there, and not all.
  const std::string fewer =
      "to convert fewer entry lines, repeat the last one until the file has 26405 lines: the copies join its page "
      "and no page is added (README: Fewer entry lines)\n";
  struct Case {
    const char* what;           // the case
    bool present;               // whether halvok-kx.txt exists at all
    std::string content;        // its bytes
    std::string diagnostic;     // the whole of standard error
  };
  const std::string whole = dictionary([](int) { return "20000 x"; });
  std::string twenty_eight = kTestHeader + "\n";
  for (int k = 1; k <= 28; ++k) twenty_eight += "20000 x\n";
  const std::string full_width = "20000 " + std::string(193, 'w');  // all 199 columns
  const std::vector<Case> cases = {
      {"missing", false, "",
       first_lines + "halvok-kx.txt did not exist and was created empty\n" + must_hold},
      {"empty", true, "", first_lines + "halvok-kx.txt is empty\n" + must_hold},
      {"one entry short", true, whole.substr(0, whole.size() - 8),
       first_lines + "line 26405 is missing or cut short; entry lines found: 26403\n" + must_hold + fewer},
      {"28 entry lines", true, twenty_eight,
       first_lines + "line 30 is missing or cut short; entry lines found: 28\n" + must_hold + fewer},
      {"one entry line", true, kTestHeader + "\n20000 x\n",
       first_lines + "line 3 is missing or cut short; entry lines found: 1\n" + must_hold + fewer},
      {"only the header", true, kTestHeader + "\n",
       first_lines + "halvok-kx.txt holds a header line and no entry lines: line 2 is missing\n" + must_hold},
      {"the full-width header without its line end", true, kTestHeader,
       "read start: end of file\napparent state: unit 1 named halvok-kx.txt\n"
       "halvok-kx.txt holds a header line and no entry lines: line 2 is missing\n" + must_hold},
      {"the header and a first entry line cut short", true, kTestHeader + "\n20000 x",
       first_lines + "line 2 is missing or cut short; entry lines found: 0\n" + must_hold},
      {"abc", true, "abc",
       first_lines + "halvok-kx.txt holds a header line cut short (3 bytes, no line end) and no entry lines\n" +
           must_hold},
      {"one byte", true, "2",
       first_lines + "halvok-kx.txt holds a header line cut short (1 byte, no line end) and no entry lines\n" +
           must_hold},
      {"the first 100 bytes of a dictionary", true, whole.substr(0, 100),
       first_lines + "halvok-kx.txt holds a header line cut short (100 bytes, no line end) and no entry lines\n" +
           must_hold},
      {"a header line of 121 columns without its line end", true, kTestHeader.substr(0, 121),
       first_lines + "halvok-kx.txt holds a header line cut short (121 bytes, no line end) and no entry lines\n" +
           must_hold},
      {"a byte order mark and abc", true, "\xEF\xBB\xBF" "abc",
       first_lines + "halvok-kx.txt holds a header line cut short (3 bytes, no line end) and no entry lines\n" +
           must_hold},
      {"a full-width 3rd entry line without its line end", true,
       kTestHeader + "\n20000 x\n20000 y\n" + full_width,
       "read start: end of file\napparent state: unit 1 named halvok-kx.txt\n"
       "line 5 is missing or cut short; entry lines found: 3\n" + must_hold + fewer},
  };
  for (const Case& c : cases) {
    TempDir folder;
    if (c.present) write_file(folder.file("halvok-kx.txt"), c.content);
    // Nothing but the dictionary, which the open rule creates when it is missing.
    expect_ended_reading(folder, run_program(folder.path), c.content, c.diagnostic, c.what);
  }
}

// A dictionary saved with a UTF-8 byte order mark gives the site the same dictionary gives without it.
TEST(ReadingPhase, AUtf8ByteOrderMarkIsNotPartOfTheHeader) {
  const std::string lf = dictionary([](int k) { return std::to_string(20000 + k / 1000) + " entry " + std::to_string(k); });
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    TempDir folder;
    auto result = run_on(folder, "\xEF\xBB\xBF" + text);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected_console());
    expect_site(folder, expected_site(lf));
  }
}

// The dictionary as a UTF-16 editor writes it: every character in two bytes, low byte first or last.
std::string utf16(const std::string& text, bool big_endian) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (char c : text) {
    bytes += big_endian ? '\0' : c;
    bytes += big_endian ? c : '\0';
  }
  return bytes;
}

// Ends of the dictionary that are not what the format reads: refused at the line they show in, with
// what to do about them, and nothing but the dictionary is touched.
TEST(ReadingPhase, AUtf16DictionaryOrOneWithCarriageReturnsOnlyIsRefusedSayingWhy) {
  const std::string utf16_refusal =
      "fmt: the file is UTF-16 text; save it as UTF-8 (or in its own 8-bit encoding) and run again\n"
      "apparent state: unit 1 named halvok-kx.txt\n"
      "layout of the line read: field(5), skip(2), field(48), skip(1), field(24), skip(1), field(41)\n"
      "lately reading: line 1 of the file was being read\n";
  const std::string lf = dictionary([](int) { return "20000 x"; });
  std::string crlf;
  std::string cr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  struct Case {
    const char* what;        // the case
    std::string content;     // the dictionary's bytes
    std::string diagnostic;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"UTF-16 LE after its byte order mark, CR LF", "\xFF\xFE" + utf16(crlf, false), utf16_refusal},
      {"UTF-16 BE after its byte order mark", "\xFE\xFF" + utf16(lf, true), utf16_refusal},
      {"UTF-16 LE without a byte order mark", utf16(lf, false), utf16_refusal},
      {"UTF-16 BE without a byte order mark, CR LF", utf16(crlf, true), utf16_refusal},
      {"carriage returns and no line feeds", cr,
       "read start: end of file\n"
       "apparent state: unit 1 named halvok-kx.txt\n"
       "halvok-kx.txt holds a header line and no entry lines: line 2 is missing\n"
       "halvok-kx.txt must hold a header line and 26404 entry lines\n"
       "halvok-kx.txt holds carriage returns but no line feeds: old Mac line ends; save it with LF or CR LF line ends\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    expect_ended_reading(folder, run_on(folder, c.content), c.content, c.diagnostic, c.what);
  }
}

// An index that may only be read (left by a run as another user) and a dictionary that may only be
// written end the run naming the file, what it could be opened for, and the system's reason.
TEST(WritingPhase, AFileThatMayBeOpenedOneWayOnlyEndsTheRunSayingWhy) {
  test_support::RunOptions options;
  if (::geteuid() == 0) {
    // Root passes every permission check; without its capabilities the file modes hold for it too.
    if (std::system("setpriv --bounding-set=-all --inh-caps=-all true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "running as root without setpriv";
    }
    options.prefix = {"setpriv", "--bounding-set=-all", "--inh-caps=-all"};
  }
  const std::string text = dictionary([](int k) { return k < 100 ? "20000 a" : "20001 b"; });
  const std::string index_header = " " + header_text_for(pad("UTF-8", 24)) + "\n";
  struct Case {
    const char* what;         // the case
    const char* file;         // the file made one-way
    mode_t mode;              // its mode
    std::string out;          // the whole of standard output
    std::string diagnostic;   // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"a read-only index", "cindex.html", 0444, kReadLine + "\n",
       "list output start: can't write file\n"
       "apparent state: unit 24 named cindex.html\n"
       "items of the list line: text(" + std::to_string(index_header.size() - 2) + ")\n"
       "cindex.html could be opened only for reading: Permission denied\n"},
      {"a write-only dictionary", "halvok-kx.txt", 0200, "",
       "read start: can't read file\n"
       "apparent state: unit 1 named halvok-kx.txt\n"
       "layout of the line read: field(5), skip(2), field(48), skip(1), field(24), skip(1), field(41)\n"
       "halvok-kx.txt could be opened only for writing: Permission denied\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.file("halvok-kx.txt"), text);
    write_file(folder.file("cindex.html"), "old index\n");
    ASSERT_EQ(::chmod(folder.file(c.file).c_str(), c.mode), 0);
    auto result = run_program(folder.path, options);
    ::chmod(folder.file(c.file).c_str(), 0644);
    EXPECT_EQ(result.status, kFailure) << c.what;
    EXPECT_EQ(result.err, c.diagnostic) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(read_file(folder.file("cindex.html")), "old index\n") << c.what;
    EXPECT_EQ(read_file(folder.file("halvok-kx.txt")), text) << c.what;
  }
}

TEST(WritingPhase, GivesEveryKeyOnePageInOrderOfFirstAppearance) {
  struct Case {
    const char* what;                            // the case
    std::function<std::string(int)> entry_line;  // the entry lines
    std::vector<std::string> index_keys;         // the keys of the index links, in order
  };
  const std::vector<Case> cases = {
      {"keys A, B, A", [](int k) { return (k <= 10 || k > 20 ? "11111 a" : "22222 b") + std::to_string(k); },
       {"11111", "22222"}},
      {"one key for every entry", [](int k) { return "33333 entry " + std::to_string(k); }, {"33333"}},
      {"blank keys at the start and later, and inner blanks",
       [](int k) -> std::string {
         if (k <= 2 || k == kEntries) return "";
         if (k <= 4) return "12 3 inner";
         return "30000 text " + std::to_string(k);
       },
       {"     ", "12 3 ", "30000"}},
      {"keys below 10000, right-aligned in their five columns",
       [](int k) -> std::string { return k <= 5 ? "  916 delta" : k <= 9 ? " 1044 de" : "19968 one"; },
       {"  916", " 1044", "19968"}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string text = dictionary(c.entry_line);
    auto result = run_on(folder, text);
    ASSERT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    Site site = expected_site(text);
    EXPECT_EQ(site.keys, c.index_keys) << c.what;
    expect_site(folder, site);
    EXPECT_EQ(test_support::list_folder(folder.path).size(), c.index_keys.size() + 3) << c.what;
  }
}

TEST(WritingPhase, KeysABAKeepBothRunsInOnePage) {
  TempDir folder;
  auto result = run_on(folder, dictionary([](int k) { return (k <= 2 || k > 4 ? "11111 a" : "22222 b") + std::to_string(k); }));
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> page = split_lines(read_file(folder.file("11111.htm")));
  ASSERT_EQ(page.size(), static_cast<std::size_t>(kEntries - 2 + 6));
  EXPECT_EQ(page[2], "<br>" + pad(" a1", 194));
  EXPECT_EQ(page[3], "<br>" + pad(" a2", 194));
  EXPECT_EQ(page[4], "<br>" + pad(" a5", 194));
  std::vector<std::string> index = split_lines(read_file(folder.file("cindex.html")));
  EXPECT_EQ(index[1], "<a href=\"11111.htm\">&#11111;</a> ");
  EXPECT_EQ(index[2], "<a href=\"22222.htm\">&#22222;</a> ");
}

TEST(WritingPhase, ASecondRunCutsLongerFilesAndLeavesStalePagesAlone) {
  TempDir folder;
  // The earlier run: more and longer entries per key, and a key that later vanishes.
  const std::string earlier = dictionary([](int k) {
    return (k <= 100 ? "40000" : k <= 200 ? "40001" : "40002") + std::string(150, 'e');
  });
  ASSERT_EQ(run_on(folder, earlier).status, 0);
  const std::string stale_page = read_file(folder.file("40002.htm"));
  write_file(folder.file("filename.txt"), "a scratch file longer than one name line\n");

  const std::string later = dictionary([](int k) { return (k == 1 ? "40000" : "40001") + std::string(" x"); });
  auto result = run_on(folder, later);
  ASSERT_EQ(result.status, 0) << result.err;
  expect_site(folder, expected_site(later));
  EXPECT_EQ(read_file(folder.file("40002.htm")), stale_page);
}

TEST(WritingPhase, RefusesPageNamesThatLeaveTheFolderOrThatWindowsWouldNotKeepBeforeAnyFile) {
  struct Case {
    const char* what;        // the case
    std::string bad_key;     // the key of entry 50
    std::string diagnostic;  // the first two lines of standard error
  };
  const std::vector<Case> cases = {
      {"a slash", "../ab",
       "open: the file name holds a '/': files are opened in the working folder only\n"
       "apparent state: unit 3 named ../ab.htm\n"},
      {"a NUL byte", std::string("1\0" "2/3", 5),
       "open: the file name holds a NUL byte\n"
       "apparent state: unit 3 named 1\\02/3.htm\n"},
      {"a backslash", "..\\ab",
       "open: the file name holds a '\\': files are opened in the working folder only\n"
       "apparent state: unit 3 named ..\\ab.htm\n"},
      {"a device name with blanks before the dot", "CON  ",
       "open: the file name is a device's name on Windows\n"
       "apparent state: unit 3 named CON  .htm\n"},
      {"a device name in lower case", "lpt9 ",
       "open: the file name is a device's name on Windows\n"
       "apparent state: unit 3 named lpt9 .htm\n"},
      {"a colon, a stream of another file", "12:34",
       "open: the file name holds a ':', which names a stream of another file on Windows\n"
       "apparent state: unit 3 named 12:34.htm\n"},
      {"a wildcard", "12*34",
       "open: the file name holds one of * ? \" < > |, which Windows refuses\n"
       "apparent state: unit 3 named 12*34.htm\n"},
      {"a control byte", "12\t34",
       "open: the file name holds a control byte, which Windows refuses\n"
       "apparent state: unit 3 named 12\\x0934.htm\n"},
  };
  for (const Case& c : cases) {
    TempDir outer;
    const std::string inner = outer.file("site");
    ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
    write_file(inner + "/halvok-kx.txt",
               dictionary([&](int k) { return (k < 50 ? "20000 before" : k == 50 ? c.bad_key + " bad" : "20001 after"); }));
    auto result = run_program(inner);
    EXPECT_EQ(result.status, kFailure) << c.what;
    // The name shown in the diagnostic's second line, as the key line shows it too.
    const std::string shown = c.diagnostic.substr(c.diagnostic.find(" named ") + 7,
                                                  c.diagnostic.size() - c.diagnostic.find(" named ") - 7 - 5);
    EXPECT_EQ(result.err, c.diagnostic + "lately neither read nor written: the unit was not connected\n" +
                              "key \"" + shown + "\" on line 51 of halvok-kx.txt: page " + shown + ".htm\n")
        << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    // Nothing outside the folder; inside, nothing but the dictionary: the name is refused before any file.
    EXPECT_EQ(test_support::list_folder(outer.path), std::vector<std::string>{"site"}) << c.what;
    EXPECT_EQ(test_support::list_folder(inner), std::vector<std::string>{"halvok-kx.txt"}) << c.what;
  }
}

TEST(WritingPhase, AFullConsoleEndsTheRunWithADiagnostic) {
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), dictionary([](int) { return "20000 x"; }));
  test_support::RunOptions options;
  options.stdout_path = "/dev/full";
  auto result = run_program(folder.path, options);
  EXPECT_EQ(result.status, kFailure);
  EXPECT_EQ(result.err.substr(0, 60), std::string("lio: No space left on device\napparent state: unit 6 (unnamed)\n").substr(0, 60));
}

// ---- one run per folder; no two keys on one name ----

// Runs of the program started together, each in its folder (any path to it), standard output
// and standard error into files of `console`; how each ended.
struct Together {
  std::vector<int> status;  // exit status of each, -1 when killed
  std::vector<pid_t> pid;   // process id of each
  std::vector<std::string> out;  // standard output of each
  std::vector<std::string> err;  // standard error of each
};
Together run_together(const std::vector<std::string>& folders, const TempDir& console) {
  int gate[2];
  EXPECT_EQ(::pipe(gate), 0);
  Together runs;
  const std::string program = test_support::program_path();
  for (std::size_t k = 0; k < folders.size(); ++k) {
    const std::string out = console.file("out" + std::to_string(k));
    const std::string err = console.file("err" + std::to_string(k));
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::signal(SIGPIPE, SIG_DFL);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::chdir(folders[k].c_str()) != 0 || in < 0 || out_fd < 0 || err_fd < 0) _exit(126);
      ::dup2(in, 0);
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    runs.pid.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every child goes at once
  for (std::size_t k = 0; k < folders.size(); ++k) {
    int wait_status = 0;
    while (::waitpid(runs.pid[k], &wait_status, 0) < 0 && errno == EINTR) {
    }
    runs.status.push_back(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1);
    runs.out.push_back(read_file(console.file("out" + std::to_string(k))));
    runs.err.push_back(read_file(console.file("err" + std::to_string(k))));
  }
  return runs;
}

const std::string kHeldState = "apparent state: no file opened; one run at a time in a folder\n";

// Every file of a folder and its bytes.
std::map<std::string, std::string> folder_content(const std::string& path) {
  std::map<std::string, std::string> content;
  for (const std::string& name : test_support::list_folder(path)) content[name] = read_file(path + "/" + name);
  return content;
}

TEST(OneRunPerFolder, OfTwoRunsStartedTogetherOneConvertsTheOtherRefusesAndTouchesNothing) {
  const std::string& sample = test_support::sample_dictionary();
  const Site site = expected_site(sample);
  // The second run reaches the folder by its own path, through a symlink, or through "..".
  for (const char* how : {"the same path", "a symlink", "a folder and .."}) {
    for (int round = 0; round < 20; ++round) {
      TempDir outer;
      TempDir console;
      const std::string folder = outer.file("site");
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
      ASSERT_EQ(::symlink(folder.c_str(), outer.file("link").c_str()), 0);
      write_file(folder + "/halvok-kx.txt", sample);
      const std::string other = std::string(how) == "a symlink"   ? outer.file("link")
                                : std::string(how) == "the same path" ? folder
                                                                      : folder + "/sub/..";
      const Together runs = run_together({folder, other}, console);
      const std::size_t winner = runs.status[0] == 0 ? 0 : 1;
      const std::size_t loser = 1 - winner;
      ASSERT_EQ(runs.status[winner], 0) << how << ", round " << round << ": " << runs.err[winner];
      ASSERT_EQ(runs.status[loser], kFailure) << how << ", round " << round << ": " << runs.err[loser];
      EXPECT_EQ(runs.err[loser], "start: another run holds this folder: process " + std::to_string(runs.pid[winner]) +
                                     "\n" + kHeldState)
          << how << ", round " << round;
      EXPECT_EQ(runs.out[loser], "") << how;
      EXPECT_EQ(runs.out[winner], expected_console()) << how;
      // The folder holds exactly a single run's site: the pages, the index, the scratch file, the dictionary.
      EXPECT_EQ(test_support::list_folder(folder).size(), site.keys.size() + 4) << how;  // and "sub"
      if (round == 0) {
        const std::map<std::string, std::string> content = folder_content(folder);
        EXPECT_EQ(content.at("cindex.html"), site.index) << how;
        for (const auto& [name, page] : site.pages) EXPECT_EQ(content.at(name), page) << how << ": " << name;
      } else {
        EXPECT_EQ(read_file(folder + "/cindex.html"), site.index) << how << ", round " << round;
      }
    }
  }
}

// A folder that the test process itself holds, as a run of the program does.
struct HeldFolder {
  int handle;  // the folder, flocked
  explicit HeldFolder(const std::string& path) : handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_GE(handle, 0);
    EXPECT_EQ(::flock(handle, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldFolder() { ::close(handle); }
};

TEST(OneRunPerFolder, ARunInAHeldFolderCreatesNothingNotEvenAMissingDictionary) {
  struct Case {
    const char* what;  // the folder's content before
    bool dictionary;   // it holds the dictionary
    bool old_site;     // and an older site
  };
  for (const Case& c : {Case{"no dictionary", false, false}, Case{"a dictionary", true, false},
                        Case{"a dictionary and an older site", true, true}}) {
    TempDir outer;
    const std::string folder = outer.file("site");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(folder.c_str(), outer.file("link").c_str()), 0);
    if (c.dictionary) write_file(folder + "/halvok-kx.txt", dictionary([](int k) { return k < 9 ? "20000 a" : "20001 b"; }));
    if (c.old_site) {
      write_file(folder + "/cindex.html", "old index\n");
      write_file(folder + "/20000.htm", "old page\n");
      write_file(folder + "/filename.txt", "a scratch file longer than one name line\n");
    }
    const auto before = folder_content(folder);
    HeldFolder held(folder);
    for (const std::string& path : {folder, outer.file("link")}) {
      auto result = run_program(path);
      EXPECT_EQ(result.status, kFailure) << c.what;
      EXPECT_EQ(result.err, "start: another run holds this folder: process " + std::to_string(::getpid()) + "\n" +
                                kHeldState)
          << c.what;
      EXPECT_EQ(result.out, "") << c.what;
      EXPECT_EQ(folder_content(folder), before) << c.what;
    }
  }
}

TEST(OneRunPerFolder, TheHoldGoesWithAKilledRunAndLeavesNothingBehind) {
  TempDir folder;
  const std::string& sample = test_support::sample_dictionary();
  write_file(folder.file("halvok-kx.txt"), sample);
  const std::vector<std::string> before = test_support::list_folder(folder.path);
  // The first run stops in its progress lines: a pipe nobody reads.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string program = test_support::program_path();
  const pid_t first = ::fork();
  if (first == 0) {
    ::dup2(pipe_ends[1], 1);
    ::close(pipe_ends[0]);
    if (::chdir(folder.path.c_str()) != 0) _exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(pipe_ends[1]);
  char byte;
  ASSERT_EQ(::read(pipe_ends[0], &byte, 1), 1);  // it has begun to write, so it holds the folder
  auto refused = run_program(folder.path);
  EXPECT_EQ(refused.status, kFailure);
  EXPECT_EQ(refused.err, "start: another run holds this folder: process " + std::to_string(first) + "\n" + kHeldState);
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  int wait_status = 0;
  ASSERT_EQ(::waitpid(first, &wait_status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(wait_status));
  ::close(pipe_ends[0]);

  auto result = run_program(folder.path);
  ASSERT_EQ(result.status, 0) << result.err;
  const Site site = expected_site(sample);
  expect_site(folder, site);
  // Nothing of the hold in the folder: the site's files alone are new.
  EXPECT_EQ(test_support::list_folder(folder.path).size(), before.size() + site.keys.size() + 2);
}

constexpr uid_t kOtherUser = 65534;  // the user that runs "as another user" run as (nobody)

// The command that runs the program as kOtherUser, with none of root's capabilities; empty
// when this process cannot give it that user (only root can).
std::vector<std::string> as_other_user() {
  if (::geteuid() != 0) return {};
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// A run of the program stopped in its progress lines (a pipe nobody reads) once it has begun
// them, so holding its folder, until it is killed as this goes.
struct StoppedRun {
  pid_t pid = -1;   // the run's process: the prefix execs the program in its place
  int pipe_end = -1;  // the end of its standard output that nobody reads
  StoppedRun(const std::string& folder, const std::vector<std::string>& prefix) {
    std::vector<std::string> words = prefix;
    words.push_back(test_support::program_path());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      if (::chdir(folder.c_str()) != 0) _exit(126);
      ::execvp(argv[0], argv.data());
      _exit(127);
    }
    ::close(pipe_ends[1]);
    pipe_end = pipe_ends[0];
    char byte;
    EXPECT_EQ(::read(pipe_end, &byte, 1), 1) << "the run wrote no progress line";
  }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;
  ~StoppedRun() {
    if (pid > 0) ::kill(pid, SIGKILL);
    int wait_status = 0;
    while (pid > 0 && ::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    ::close(pipe_end);
  }
};

// A folder of mode 0333 may be written and entered but not listed, by its owner too: the run
// cannot open it to flock it, and holds it another way, which a second run meets all the same;
// as does a run there that can list it and holds it by flock, as the test process here does.
TEST(OneRunPerFolder, AFolderThatMayBeEnteredButNotListedConvertsAndHoldsOneRunAtATime) {
  test_support::RunOptions options;
  options.prefix = as_other_user();
  if (options.prefix.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
  const std::string& sample = test_support::sample_dictionary();
  const Site site = expected_site(sample);
  TempDir outer;
  ASSERT_EQ(::chmod(outer.path.c_str(), 0755), 0);
  const std::string folder = outer.file("site");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  write_file(folder + "/halvok-kx.txt", sample);
  ASSERT_EQ(::chown((folder + "/halvok-kx.txt").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);

  const auto first = run_program(folder, options);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, long_line_notes(sample, true) + kNoReadMe);
  EXPECT_EQ(first.out, expected_console());
  const std::map<std::string, std::string> content = folder_content(folder);  // root may list it
  EXPECT_EQ(content.size(), site.pages.size() + 3);
  EXPECT_EQ(content.at("cindex.html"), site.index);
  EXPECT_EQ(content.at("filename.txt"), site.keys.back() + ".htm\n");
  for (const auto& [name, page] : site.pages) EXPECT_EQ(content.at(name), page) << name;

  struct Case {
    const char* what;  // what holds the folder
    bool flock;        // a flock on the folder (else a run of the program as the same user)
  };
  for (const Case& c : {Case{"a run that cannot list it either", false},
                        Case{"a flock on the folder, as a run that may list it holds it", true}}) {
    std::optional<StoppedRun> run;
    std::optional<HeldFolder> held;
    long holder = ::getpid();
    if (c.flock) {
      held.emplace(folder);
    } else {
      run.emplace(folder, options.prefix);
      holder = run->pid;
    }
    const std::map<std::string, std::string> during = folder_content(folder);
    const auto refused = run_program(folder, options);
    EXPECT_EQ(refused.status, kFailure) << c.what;
    EXPECT_EQ(refused.err, "start: another run holds this folder: process " + std::to_string(holder) + "\n" + kHeldState)
        << c.what;
    EXPECT_EQ(refused.out, "") << c.what;
    EXPECT_EQ(folder_content(folder), during) << c.what;
    run.reset();  // killed: the hold goes with it
    held.reset();
    const auto after = run_program(folder, options);
    EXPECT_EQ(after.status, 0) << c.what << ": " << after.err;
    EXPECT_EQ(folder_content(folder), content) << c.what;
  }
  ::chmod(folder.c_str(), 0755);
}

// ---- the dictionary's lock: what runs of the other build, of other sessions and computers meet ----

constexpr off_t kHoldByte = off_t{1} << 62;  // the byte of the dictionary every run of either build locks

// A process of its own that locks the dictionary's hold byte as another run does, until this goes:
// a classic lock (wineserver sets one for a run of the Windows build) or an open file
// description's lock (a run of this build on another computer sharing the folder), a write lock
// (a run) or a read lock (a check, or a run that may only read the dictionary).
struct ByteLocker {
  pid_t pid = -1;  // the locking process
  ByteLocker(const std::string& path, short type, bool classic) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      const int file = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock range = {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = kHoldByte;
      range.l_len = 1;
      const char taken = file >= 0 && ::fcntl(file, classic ? F_SETLK : F_OFD_SETLK, &range) == 0 ? 'y' : 'n';
      if (::write(ready[1], &taken, 1) != 1) _exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 'n';
    EXPECT_EQ(::read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y') << "the test's process could not lock the byte";
    ::close(ready[0]);
  }
  ByteLocker(const ByteLocker&) = delete;
  ByteLocker& operator=(const ByteLocker&) = delete;
  ~ByteLocker() {
    ::kill(pid, SIGKILL);
    wait_for_child(pid);
  }
  static void wait_for_child(pid_t child) {
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
};

TEST(OneRunPerFolder, ALockOnTheDictionarysByteFromAnotherProcessRefusesTheRunAndACheckTouchingNothing) {
  const std::string& sample = test_support::sample_dictionary();
  struct Case {
    const char* what;  // what holds the byte
    short type;        // its lock
    bool classic;      // a classic lock, else an open file description's
    bool check;        // the run is a check
    int status;        // the run's status
  };
  const std::vector<Case> cases = {
      {"a run of the Windows build (wineserver's classic write lock)", F_WRLCK, true, false, kFailure},
      {"a run of the Windows build, against a check", F_WRLCK, true, true, kFailure},
      {"a run of this build on another computer (a write lock of its own)", F_WRLCK, false, false, kFailure},
      {"a check, or a run that may only read the dictionary (a read lock)", F_RDLCK, false, false, kFailure},
      {"a check (a read lock), against a check: both go on", F_RDLCK, false, true, 0},
      {"a check of the Windows build (a classic read lock), against a check", F_RDLCK, true, true, 0},
  };
  // The folder holds a whole site from an earlier run, and an older page of it.
  TempDir site;
  write_file(site.file("halvok-kx.txt"), sample);
  ASSERT_EQ(run_program(site.path).status, 0);
  const std::string older = expected_site(sample).keys.front() + ".htm";
  for (const Case& c : cases) {
    TempDir folder;
    for (const auto& [name, bytes] : folder_content(site.path)) write_file(folder.file(name), bytes);
    write_file(folder.file(older), "an older page\n");
    const std::map<std::string, std::string> before = folder_content(folder.path);
    ByteLocker other(folder.file("halvok-kx.txt"), c.type, c.classic);
    test_support::RunOptions options;
    if (c.check) options.args = {"--check"};
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(folder_content(folder.path), before) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(result.status, 1) << c.what << ": " << result.err;  // the older page would change
      EXPECT_EQ(result.out, "write  " + older + "\n1 of " + std::to_string(before.size() - 1) + " files would change\n")
          << c.what;
      continue;
    }
    EXPECT_EQ(result.status, kFailure) << c.what;
    EXPECT_EQ(result.err, "start: another run holds this folder\n" + kHeldState) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
  }
}

// A process of its own that locks the whole dictionary as another program does (a backup tool's
// lockf, a whole-file read lock), a classic lock from byte 0 to wherever the file ends, until this goes.
struct WholeFileLocker {
  pid_t pid = -1;  // the locking process
  WholeFileLocker(const std::string& path, short type) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      const int file = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock range = {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = 0;
      range.l_len = 0;  // to the end, however far the file grows
      const char taken = file >= 0 && ::fcntl(file, F_SETLK, &range) == 0 ? 'y' : 'n';
      if (::write(ready[1], &taken, 1) != 1) _exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 'n';
    EXPECT_EQ(::read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y') << "the test's process could not lock the file";
    ::close(ready[0]);
  }
  WholeFileLocker(const WholeFileLocker&) = delete;
  WholeFileLocker& operator=(const WholeFileLocker&) = delete;
  ~WholeFileLocker() {
    ::kill(pid, SIGKILL);
    ByteLocker::wait_for_child(pid);
  }
};

// Only a lock on the hold's own byte is another run's: another program's read lock over the whole
// dictionary lets a run and a check go on, which only read it; its write lock refuses both, named
// as that program's, touching nothing.
TEST(OneRunPerFolder, AnotherProgramsLockOnTheWholeDictionaryIsNamedAsItsAndAReadLockStopsNoRun) {
  const std::string& sample = test_support::sample_dictionary();
  const Site site = expected_site(sample);
  struct Case {
    const char* what;  // the lock
    short type;        // its kind
    bool whole;        // over the whole file (else the hold byte alone, as another run locks it)
    bool check;        // the run is a check
    int status;        // the run's status
    const char* err;   // its whole standard error; "%d" the locker's process
  };
  const std::vector<Case> cases = {
      {"another program's read lock over the whole file, a run", F_RDLCK, true, false, 0, ""},
      {"another program's read lock over the whole file, a check", F_RDLCK, true, true, 0, ""},
      {"another program's write lock over the whole file, a run", F_WRLCK, true, false, kFailure,
       "start: another program holds a write lock on halvok-kx.txt: process %d\n"
       "apparent state: no file opened; run again once that program lets the file go\n"},
      {"another program's write lock over the whole file, a check", F_WRLCK, true, true, kFailure,
       "start: another program holds a write lock on halvok-kx.txt: process %d\n"
       "apparent state: no file opened; run again once that program lets the file go\n"},
      {"the hold byte locked, as another run locks it", F_WRLCK, false, false, kFailure,
       "start: another run holds this folder\n"
       "apparent state: no file opened; one run at a time in a folder\n"},
  };
  TempDir done;
  write_file(done.file("halvok-kx.txt"), sample);
  ASSERT_EQ(run_program(done.path).status, 0);
  for (const Case& c : cases) {
    TempDir folder;
    for (const auto& [name, bytes] : folder_content(done.path)) write_file(folder.file(name), bytes);
    const std::map<std::string, std::string> before = folder_content(folder.path);
    std::optional<WholeFileLocker> whole;
    std::optional<ByteLocker> byte;
    pid_t locker = -1;
    if (c.whole) {
      whole.emplace(folder.file("halvok-kx.txt"), c.type);
      locker = whole->pid;
    } else {
      byte.emplace(folder.file("halvok-kx.txt"), c.type, false);
    }
    test_support::RunOptions options;
    if (c.check) options.args = {"--check"};
    const auto result = run_program(folder.path, options);
    char err[256];
    std::snprintf(err, sizeof err, c.err, static_cast<int>(locker));
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    if (c.status == 0) {
      EXPECT_EQ(result.out, c.check ? std::string("up to date\n") : expected_console()) << c.what;
      expect_site(folder, site);
      continue;
    }
    EXPECT_EQ(result.err, err) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(folder_content(folder.path), before) << c.what;
  }
}

// A check under way, its answer not yet taken (its standard output a full pipe), holding its
// folder as a check does, until this goes.
struct StoppedCheck {
  pid_t pid = -1;     // the check's process
  int pipe_end = -1;  // the end of its standard output that nobody reads
  explicit StoppedCheck(const std::string& folder) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    // Filled before the check begins: its first line waits.
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    while (::write(pipe_ends[1], filler.data(), filler.size()) > 0) {
    }
    ::fcntl(pipe_ends[1], F_SETFL, 0);
    const std::string program = test_support::program_path();
    pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe_ends[1], 1);
      ::close(pipe_ends[0]);
      if (::chdir(folder.c_str()) != 0) _exit(126);
      ::execl(program.c_str(), program.c_str(), "--check", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(pipe_ends[1]);
    pipe_end = pipe_ends[0];
    // Until the system's table of locks shows its flock on the folder.
    for (int k = 0; k < 6000 && !holds_folder(); ++k) ::usleep(10000);
    EXPECT_TRUE(holds_folder()) << "the check never held its folder";
  }
  // Whether /proc/locks shows a flock of the check ("1: FLOCK  ADVISORY  READ 4242 ...").
  bool holds_folder() const {
    for (const std::string& line : split_lines(read_file("/proc/locks"))) {
      if (line.find(" FLOCK ") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  StoppedCheck(const StoppedCheck&) = delete;
  StoppedCheck& operator=(const StoppedCheck&) = delete;
  ~StoppedCheck() {
    ::kill(pid, SIGKILL);
    ByteLocker::wait_for_child(pid);
    ::close(pipe_end);
  }
};

// Checks share the folder: a second check answers while another is under way; a run and a check
// still refuse each other, the refused one told the other's process.
TEST(OneRunPerFolder, TwoChecksAtOnceBothAnswerARunAndACheckRefuseEachOther) {
  const std::string& sample = test_support::sample_dictionary();
  struct Case {
    const char* what;   // what is under way, and what comes second
    bool check_first;   // a check is under way (else a run)
    bool check_second;  // the second is a check (else a run)
    int status;         // the second's status
  };
  const std::vector<Case> cases = {
      {"a check under way, a second check", true, true, 0},
      {"a check under way, a run", true, false, kFailure},
      {"a run under way, a check", false, true, kFailure},
  };
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.file("halvok-kx.txt"), sample);
    ASSERT_EQ(run_program(folder.path).status, 0) << c.what;
    std::optional<StoppedCheck> check;
    std::optional<StoppedRun> run;
    pid_t first = -1;
    if (c.check_first) {
      check.emplace(folder.path);
      first = check->pid;
    } else {
      run.emplace(folder.path, std::vector<std::string>{});
      first = run->pid;
    }
    const std::map<std::string, std::string> during = folder_content(folder.path);
    test_support::RunOptions options;
    if (c.check_second) options.args = {"--check"};
    const auto second = run_program(folder.path, options);
    EXPECT_EQ(second.status, c.status) << c.what << ": " << second.err;
    if (c.status == 0) {
      EXPECT_EQ(second.out, "up to date\n") << c.what;
      EXPECT_EQ(second.err, long_line_notes(sample, true) + kNoReadMe) << c.what;
    } else {
      EXPECT_EQ(second.err, "start: another run holds this folder: process " + std::to_string(first) + "\n" + kHeldState)
          << c.what;
      EXPECT_EQ(second.out, "") << c.what;
      EXPECT_EQ(folder_content(folder.path), during) << c.what;
    }
  }
}

// A run that may only read the dictionary can lock it only for reading: a run that may write it
// refuses it, as it would refuse that run; another that only reads it does not (only the
// folder's own hold, on one computer, tells those two apart).
TEST(OneRunPerFolder, ARunThatMayOnlyReadTheDictionaryHoldsItSharedRefusedByAWriteLock) {
  test_support::RunOptions options;
  options.prefix = as_other_user();
  if (options.prefix.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
  const std::string& sample = test_support::sample_dictionary();
  struct Case {
    const char* what;  // what holds the byte
    short type;        // its lock
    int status;        // the run's status
  };
  for (const Case& c : {Case{"a run that may write the dictionary", F_WRLCK, kFailure},
                        Case{"another that may only read it", F_RDLCK, 0}}) {
    TempDir outer;
    ASSERT_EQ(::chmod(outer.path.c_str(), 0755), 0);
    const std::string folder = outer.file("site");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    write_file(folder + "/halvok-kx.txt", sample);  // this process's, which the other user may only read
    ByteLocker other(folder + "/halvok-kx.txt", c.type, false);
    const auto result = run_program(folder, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    if (c.status == 0) {
      EXPECT_EQ(folder_content(folder).size(), expected_site(sample).pages.size() + 3) << c.what;
    } else {
      EXPECT_EQ(result.err, "start: another run holds this folder\n" + kHeldState) << c.what;
      EXPECT_EQ(test_support::list_folder(folder), std::vector<std::string>{"halvok-kx.txt"}) << c.what;
    }
  }
}

// The dictionary's lock is taken only on the folder's own file: a dictionary reached by a link,
// maybe another folder's too, is not held for this folder, and a run there converts.
TEST(OneRunPerFolder, ADictionaryWithAnotherNameIsNotHeldForThisFolder) {
  const std::string& sample = test_support::sample_dictionary();
  const Site site = expected_site(sample);
  for (const bool symbolic : {true, false}) {
    TempDir shared;
    TempDir folder;
    write_file(shared.file("halvok-kx.txt"), sample);
    const std::string target = shared.file("halvok-kx.txt");
    const std::string name = folder.file("halvok-kx.txt");
    ASSERT_EQ(symbolic ? ::symlink(target.c_str(), name.c_str()) : ::link(target.c_str(), name.c_str()), 0);
    ByteLocker other(target, F_WRLCK, false);  // a run in the folder of the file's other name
    const auto result = run_program(folder.path);
    EXPECT_EQ(result.status, 0) << (symbolic ? "a symbolic link: " : "a hard link: ") << result.err;
    expect_site(folder, site);
  }
}

// A run stopped late, in its progress lines, has opened, read and closed the dictionary through
// a unit and opened and closed pages and the scratch file since it took its lock: the lock is
// still there, as a run of the Windows build meets it.
TEST(OneRunPerFolder, TheDictionarysLockLastsPastTheRunsOwnClosingOfTheFile) {
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), test_support::sample_dictionary());
  StoppedRun run(folder.path, {});
  // Blocked on its full pipe, which two thousand progress lines fill: well into its pages.
  int capacity = ::fcntl(run.pipe_end, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  int queued = 0;
  for (int waited = 0; waited < 3000 && queued + 100 < capacity; ++waited) {
    ::usleep(10000);
    ASSERT_EQ(::ioctl(run.pipe_end, FIONREAD, &queued), 0);
  }
  ASSERT_GE(queued + 100, capacity) << "the run did not fill its pipe";
  // Of its handles, the lock's alone reaches the dictionary now.
  struct stat dictionary;
  ASSERT_EQ(::stat(folder.file("halvok-kx.txt").c_str(), &dictionary), 0);
  int reaching = 0;
  const std::string handles = "/proc/" + std::to_string(run.pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(handles)) {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == dictionary.st_dev && st.st_ino == dictionary.st_ino) {
      ++reaching;
    }
  }
  EXPECT_EQ(reaching, 1);
  EXPECT_GT(test_support::list_folder(folder.path).size(), 100U) << "no pages written yet";
  // As a process that locks the file another way sees it: wineserver's classic lock, or an open
  // file description's.
  const int file = ::open(folder.file("halvok-kx.txt").c_str(), O_RDWR);
  ASSERT_GE(file, 0);
  for (const int command : {F_GETLK, F_OFD_GETLK}) {
    struct flock range = {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kHoldByte;
    range.l_len = 1;
    ASSERT_EQ(::fcntl(file, command, &range), 0);
    EXPECT_EQ(range.l_type, F_WRLCK) << (command == F_GETLK ? "F_GETLK" : "F_OFD_GETLK");
    EXPECT_EQ(range.l_start, kHoldByte);
    EXPECT_EQ(range.l_len, 1);
  }
  ::close(file);
}

TEST(NoTwoKeysOnOneName, KeysThatDifferOnlyInLetterCaseEndTheRunBeforeAnyPage) {
  struct Case {
    const char* what;            // the case
    std::string first;           // the key of entries 1 to 3
    int second_entry;            // the first entry of the second key
    std::string second;          // its key
  };
  const std::vector<Case> cases = {
      {"all letters", "abcde", 4, "ABCDE"},
      {"one letter among digits", "12a34", 26404, "12A34"},
      {"letters and a blank", "x y z", 100, "X y Z"},
      // Letters beyond ASCII, in UTF-8.
      {"sigma and final sigma", "\xcf\x83   ", 7, "\xcf\x82   "},
      {"the Kelvin sign before e and E with an acute accent", "\xe2\x84\xaa\xc3\xa9", 26404,
       "\xe2\x84\xaa\xc3\x89"},
      {"capital and small Deseret long I", "\xf0\x90\x90\x80 ", 50, "\xf0\x90\x90\xa8 "},
      {"Cherokee capital and small YE", "\xe1\x8f\xb0  ", 4, "\xe1\x8f\xb8  "},
  };
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.file("halvok-kx.txt"), dictionary([&](int k) {
                 return (k <= 3 ? c.first : k == c.second_entry ? c.second : "20000") + " entry";
               }));
    auto result = run_program(folder.path);
    EXPECT_EQ(result.status, kFailure) << c.what;
    EXPECT_EQ(result.err,
              "open: the page name differs from another page's only in letter case, which Windows, macOS and FAT "
              "ignore: one file for both\n"
              "apparent state: unit 3 named " + c.second + ".htm\n"
              "lately neither read nor written: the unit was not connected\n"
              "key \"" + c.first + "\" on line 2 of halvok-kx.txt: page " + c.first + ".htm\n"
              "key \"" + c.second + "\" on line " + std::to_string(c.second_entry + 1) +
              " of halvok-kx.txt: page " + c.second + ".htm\n")
        << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(test_support::list_folder(folder.path), std::vector<std::string>{"halvok-kx.txt"}) << c.what;
  }
}

TEST(NoTwoKeysOnOneName, UnicodeLettersThatDifferOnlyInCaseEndTheRunBeforeAnyPage) {
  // e and E with an acute accent in UTF-8, "\xc3\xa9" and "\xc3\x89", each before three blanks.
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), dictionary([](int k) {
               return std::string(k <= 2 ? "\xc3\xa9   " : k == 9 ? "\xc3\x89   " : "20000") + " entry";
             }));
  auto result = run_program(folder.path);
  EXPECT_EQ(result.status, kFailure);
  EXPECT_EQ(result.err,
            "open: the page name differs from another page's only in letter case, which Windows, macOS and FAT "
            "ignore: one file for both\n"
            "apparent state: unit 3 named \xc3\x89   .htm\n"
            "lately neither read nor written: the unit was not connected\n"
            "key \"\xc3\xa9   \" on line 2 of halvok-kx.txt: page \xc3\xa9   .htm\n"
            "key \"\xc3\x89   \" on line 10 of halvok-kx.txt: page \xc3\x89   .htm\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(test_support::list_folder(folder.path), std::vector<std::string>{"halvok-kx.txt"});
}

TEST(NoTwoKeysOnOneName, KeysThatNoSimpleCaseFoldMakesOneGetPagesOfTheirOwn) {
  // I with a dot above and i, dotless i, sharp s and "ss" (one only in full case folding), the
  // Kelvin sign and k (the sign's three bytes fold to one: the blanks after it make another
  // name), in UTF-8; "@" and "`" (0x40 and 0x60).
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), dictionary([](int k) {
               return std::string(k == 1   ? "\xc4\xb0   "
                                  : k == 2 ? "i    "
                                  : k == 3 ? "\xc4\xb1   "
                                  : k == 4 ? "\xc3\x9f   "
                                  : k == 5 ? "ss   "
                                  : k == 6 ? "\xe2\x84\xaa  "
                                  : k == 7 ? "k    "
                                  : k == 8 ? "@    "
                                           : "`    ") +
                      " x";
             }));
  auto result = run_program(folder.path);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test_support::list_folder(folder.path),
            (std::vector<std::string>{"@    .htm", "`    .htm", "cindex.html", "filename.txt", "halvok-kx.txt",
                                      "i    .htm", "k    .htm", "ss   .htm", "\xc3\x9f   .htm",
                                      "\xc4\xb0   .htm", "\xc4\xb1   .htm", "\xe2\x84\xaa  .htm"}));
}

TEST(NoTwoKeysOnOneName, KeysOfLatin1LettersThatDifferInCaseGetPagesOfTheirOwn) {
  // "\xe9" and "\xc9" (e and E with an acute accent in Latin-1), "\xff" and "\xdf" (y with a
  // diaeresis, sharp s): bytes 0x20 apart above 0x7F, which no ASCII fold makes one.
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), dictionary([](int k) {
               return std::string(k == 1 ? "\xe9    " : k == 2 ? "\xc9    " : k == 3 ? "\xff    " : "\xdf    ") + " x";
             }));
  auto result = run_program(folder.path);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(test_support::list_folder(folder.path),
            (std::vector<std::string>{"cindex.html", "filename.txt", "halvok-kx.txt", "\xc9    .htm", "\xdf    .htm",
                                      "\xe9    .htm", "\xff    .htm"}));
}

TEST(NoTwoKeysOnOneName, ANameThatReachesAPageWrittenUnderAnotherNameEndsTheRun) {
  // A page name standing as a link to another page of the run, as a file system that ignores
  // case or knows short names makes one: the second page would overwrite the first.
  for (bool hard : {false, true}) {
    TempDir folder;
    write_file(folder.file("halvok-kx.txt"), dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); }));
    write_file(folder.file("aaaaa.htm"), "old page\n");
    const int linked = hard ? ::link(folder.file("aaaaa.htm").c_str(), folder.file("bbbbb.htm").c_str())
                            : ::symlink("aaaaa.htm", folder.file("bbbbb.htm").c_str());
    ASSERT_EQ(linked, 0);
    auto result = run_program(folder.path);
    EXPECT_EQ(result.status, kFailure) << hard;
    const std::string diagnostic =
        "open: the file system takes this name for another that this run wrote: one file for both\n"
        "apparent state: unit 3 named bbbbb.htm\n";
    EXPECT_EQ(result.err.substr(0, diagnostic.size()), diagnostic) << hard;
    // Found before the first page is written: the first page whole, as it was, and no other file made.
    EXPECT_EQ(read_file(folder.file("aaaaa.htm")), "old page\n") << hard;
    EXPECT_EQ(test_support::list_folder(folder.path),
              (std::vector<std::string>{"aaaaa.htm", "bbbbb.htm", "halvok-kx.txt"}))
        << hard;
  }
}


// ---- files the run writes are regular files; a FIFO dictionary waits for its writer ----

// Makes `path` a file of `kind` that is not a regular file: "FIFO", "socket" or "device".
void make_special(const std::string& path, const std::string& kind) {
  if (kind == "FIFO") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  } else if (kind == "socket") {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(sock);  // the socket's name stays in the folder
  } else {
    ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
  }
}

TEST(WrittenFiles, AFifoASocketOrADeviceUnderAWrittenNameIsRefusedBeforeAByteGoesToIt) {
  struct Case {
    const char* name;  // the name the run writes
    int unit;          // the unit that writes it
  };
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); });
  for (const Case& c : {Case{"aaaaa.htm", 3}, Case{"bbbbb.htm", 3}, Case{"cindex.html", 24}, Case{"filename.txt", 9}}) {
    for (const std::string kind : {"FIFO", "socket", "device"}) {
      TempDir folder;
      write_file(folder.file("halvok-kx.txt"), dictionary_text);
      make_special(folder.file(c.name), kind);
      // A reader held on the FIFO, so that any byte written to it would be seen.
      const int reader = kind == "FIFO" ? ::open(folder.file(c.name).c_str(), O_RDONLY | O_NONBLOCK) : -1;
      auto result = run_program(folder.path);
      EXPECT_EQ(result.status, kFailure) << c.name << ", " << kind;
      EXPECT_EQ(result.err, "open: not a regular file (a " + kind + ")\napparent state: unit " + std::to_string(c.unit) +
                                " named " + c.name + "\nlately neither read nor written: the unit was not connected\n")
          << c.name << ", " << kind;
      if (reader >= 0) {
        char byte;
        EXPECT_LE(::read(reader, &byte, 1), 0) << c.name << ": a byte reached the FIFO";
        ::close(reader);
      }
      struct stat st;
      ASSERT_EQ(::lstat(folder.file(c.name).c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name << ", " << kind << ": replaced by a regular file";
      // No page after the refused name: the second key's page is never begun when the first is refused.
      if (std::string(c.name) != "bbbbb.htm") {
        EXPECT_FALSE(test_support::exists(folder.file("bbbbb.htm")));
      }
    }
  }
}

// Starts the program in `folder`, standard output and error into files of `console`; its process id.
pid_t start_program(const std::string& folder, const TempDir& console) {
  const std::string program = test_support::program_path();
  const std::string out = console.file("out");
  const std::string err = console.file("err");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::chdir(folder.c_str()) != 0 || in < 0 || out_fd < 0 || err_fd < 0) _exit(126);
    ::dup2(in, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// The exit status of `child`, -1 when a signal ended it.
int wait_for(pid_t child) {
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Writes all of `bytes` to `handle`.
void write_all(int handle, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

TEST(FifoDictionary, WaitsForAWriterThatComesSecondAndConverts) {
  const std::string& sample = test_support::sample_dictionary();
  struct Case {
    const char* what;   // what the writer sends before the dictionary
    std::string first;  // those bytes, written and let through alone; empty: none
  };
  const std::vector<Case> cases = {
      {"the dictionary alone", ""},
      {"a UTF-8 byte order mark, read alone before the first line", "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    TempDir console;
    ASSERT_EQ(::mkfifo(folder.file("halvok-kx.txt").c_str(), 0644), 0);
    const pid_t child = start_program(folder.path, console);
    ::usleep(300000);
    const int writer = ::open(folder.file("halvok-kx.txt").c_str(), O_WRONLY);  // waits for the program's read
    ASSERT_GE(writer, 0);
    if (!c.first.empty()) {
      write_all(writer, c.first);
      ::usleep(200000);  // the program's first read takes these bytes alone
    }
    write_all(writer, sample);
    ::close(writer);
    EXPECT_EQ(wait_for(child), 0) << read_file(console.file("err"));
    EXPECT_EQ(read_file(console.file("out")), expected_console());
    expect_site(folder, expected_site(sample));
  }
}

TEST(FifoDictionary, AnInterruptWhileItWaitsForAWriterEndsTheRunHavingWrittenNothing) {
  for (int signal : {SIGINT, SIGTERM}) {
    TempDir folder;
    TempDir console;
    ASSERT_EQ(::mkfifo(folder.file("halvok-kx.txt").c_str(), 0644), 0);
    const pid_t child = start_program(folder.path, console);
    ::usleep(300000);
    ASSERT_EQ(::kill(child, signal), 0);
    EXPECT_EQ(wait_for(child), 1) << signal;
    EXPECT_EQ(read_file(console.file("err")), signal == SIGINT ? "Interrupt\n" : "Killed\n");
    EXPECT_EQ(read_file(console.file("out")), "");
    EXPECT_EQ(test_support::list_folder(folder.path), std::vector<std::string>{"halvok-kx.txt"}) << signal;
  }
}

}  // namespace

// ---- a rerun over the site an earlier run left ----

constexpr std::time_t kYear = 365 * 24 * 3600;  // seconds

// Every file's modification time set a year back, so that a file the rerun writes or cuts shows,
// and its access time a day before that, so that a file the rerun reads would show too where
// the system updates access times only of files read since they last changed.
void age_every_file(const TempDir& folder) {
  const std::time_t year_ago = std::time(nullptr) - kYear;
  const struct timespec times[2] = {{year_ago - 24 * 3600, 0}, {year_ago, 0}};
  for (const std::string& name : test_support::list_folder(folder.path)) {
    const bool leads_nowhere = !std::filesystem::exists(folder.file(name));  // a link that leads to no file
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(name).c_str(), times, leads_nowhere ? AT_SYMLINK_NOFOLLOW : 0), 0)
        << name;
  }
}

struct stat status_of(const TempDir& folder, const std::string& name) {
  struct stat status {};
  EXPECT_EQ(::stat(folder.file(name).c_str(), &status), 0) << name;
  return status;
}

// The file's modification time is still the one age_every_file() gave it.
bool aged(const TempDir& folder, const std::string& name) {
  struct stat own {};
  if (!std::filesystem::exists(folder.file(name)) && ::lstat(folder.file(name).c_str(), &own) == 0) {
    return own.st_mtime < std::time(nullptr) - kYear + 3600;  // a link that leads to no file
  }
  return status_of(folder, name).st_mtime < std::time(nullptr) - kYear + 3600;
}

// The file's access time is still the one age_every_file() gave it.
bool not_accessed(const TempDir& folder, const std::string& name) {
  return status_of(folder, name).st_atime < std::time(nullptr) - kYear;
}

TEST(Rerun, TouchesOnlyTheFilesWhoseBytesChange) {
  // Keys of 400 entries (pages of some 80 KB, written in two blocks), then keys of 10 entries
  // (pages of 2 KB, within one memory page).
  const auto key_of = [](int k) {
    return std::to_string(k <= 20000 ? 40000 + (k - 1) / 400 : 41000 + (k - 20001) / 10);
  };
  const auto changed_at = [&](int line) {
    return dictionary([&, line](int k) { return key_of(k) + std::string(150, k == line ? 'b' : 'a'); });
  };
  const std::string first = dictionary([&](int k) { return key_of(k) + std::string(150, 'a'); });
  struct Case {
    const char* what;                  // the rerun
    std::string dictionary;            // its dictionary
    bool lengthen;                     // every file made 512 bytes longer first
    std::vector<std::string> written;  // the files whose time must change
  };
  const std::vector<Case> cases = {
      {"the same dictionary", first, false, {}},
      {"one entry line changed in the first block of a page of 80 KB", changed_at(7000), false, {"40017.htm"}},
      {"a change in the second block of a page, its first block equal", changed_at(390), false, {"40000.htm"}},
      {"one entry line changed in a page of 2 KB", changed_at(20005), false, {"41000.htm"}},
      {"every file longer", first, true, {}},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, first).status, 0) << c.what;
    if (c.lengthen) {
      for (const std::string& name : test_support::list_folder(folder.path)) {
        if (name != "halvok-kx.txt") write_file(folder.file(name), read_file(folder.file(name)) + std::string(512, '#'));
      }
    }
    write_file(folder.file("halvok-kx.txt"), c.dictionary);
    age_every_file(folder);
    // The writes the rerun makes, with the file of each.
    test_support::RunOptions options;
    const std::string log = folder.file("writes.log");
    // LeakSanitizer cannot work under ptrace; a sanitizer build of the program checks all else there.
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":detect_leaks=0";
    options.prefix = {"env", sanitizer, "strace", "-f", "-qq", "-y", "-e", "trace=write,pwrite64", "-o", log};
    const auto result = run_program(folder.path, options);
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    const std::string writes = read_file(log);
    std::filesystem::remove(log);
    // Read to be compared, a page keeps its access time; asked before this test reads any.
    std::vector<std::string> accessed;
    for (const std::string& name : test_support::list_folder(folder.path)) {
      if (!not_accessed(folder, name)) accessed.push_back(name);
    }
    expect_site(folder, expected_site(c.dictionary));
    // The scratch file's name lines are held back: it is written at most once, at the end, and
    // not at all when it ends holding what it held (the same last page, as long as before).
    std::size_t scratch_writes = 0;
    for (const std::string& line : test_support::split_lines(writes)) {
      if (line.find("/filename.txt>") != std::string::npos) ++scratch_writes;
    }
    EXPECT_EQ(scratch_writes, c.lengthen ? 1u : 0u) << c.what;
    if (!c.lengthen) {
      EXPECT_TRUE(aged(folder, "filename.txt")) << c.what;
    }
    for (const std::string& name : test_support::list_folder(folder.path)) {
      if (name == "halvok-kx.txt" || name == "filename.txt") continue;
      const bool expected_written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      const bool was_written = writes.find("/" + name + ">") != std::string::npos;
      EXPECT_EQ(was_written, expected_written) << c.what << ": " << name;
      if (!c.lengthen) {
        EXPECT_EQ(aged(folder, name), !expected_written) << c.what << ": " << name;
      }
      if (!expected_written) {
        EXPECT_EQ(std::count(accessed.begin(), accessed.end(), name), 0) << c.what << ": " << name << " read";
      }
    }
  }
}

TEST(Rerun, PutsBackAByteChangedAtEitherEndOfAComparedStretchOrBlock) {
  // Keys of 400 entries (pages of some 80 KB, written and compared in two blocks, the first of at
  // least 64 KiB), then keys of 10 entries (pages of 2 KB); every entry line its own, so no stretch
  // repeats another.
  const auto key_of = [](int k) {
    return std::to_string(k <= 20000 ? 40000 + (k - 1) / 400 : 41000 + (k - 20001) / 10);
  };
  const std::string text = dictionary([&](int k) { return key_of(k) + " entry " + std::to_string(k); });
  const Site site = expected_site(text);
  const std::string& small = site.pages.at("41000.htm");
  const std::string& large = site.pages.at("40000.htm");
  ASSERT_GT(small.size(), 2048u);
  ASSERT_GT(large.size(), 65536u + 256u);
  ASSERT_GT(site.index.size(), 4096u);
  ASSERT_NE(small.size() % 256, 0u) << "the page's last byte should lie past its last whole stretch";
  struct Case {
    const char* what;  // the byte changed
    std::string name;  // in this file
    long offset;       // at this offset; below 0, counted back from the end (-1: the last byte)
  };
  const std::vector<Case> cases = {
      {"the first byte of a page of 2 KB", "41000.htm", 0},
      {"the last byte of its first 256-byte stretch", "41000.htm", 255},
      {"the first byte of its second stretch", "41000.htm", 256},
      {"the last byte of its eighth stretch", "41000.htm", 2047},
      {"its last byte, in the short stretch at its end", "41000.htm", -1},
      {"the last byte of the first 64 KiB block of a page of 80 KB", "40000.htm", 65535},
      {"the byte after that block", "40000.htm", 65536},
      {"the last byte of the page of 80 KB", "40000.htm", -1},
      {"the last byte of a stretch of the index", "cindex.html", 4095},
      {"the last byte of the index", "cindex.html", -1},
  };
  TempDir folder;
  ASSERT_EQ(run_on(folder, text).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& expected = c.name == "cindex.html" ? site.index : site.pages.at(c.name);
    const auto at = static_cast<std::size_t>(c.offset < 0 ? static_cast<long>(expected.size()) + c.offset : c.offset);
    ASSERT_LT(at, expected.size());
    std::string changed = expected;
    changed[at] = changed[at] == '#' ? '%' : '#';
    write_file(folder.file(c.name), changed);
    const auto result = run_program(folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, kNoReadMe);
    EXPECT_EQ(result.out, expected_console());
    const std::string after = read_file(folder.file(c.name));
    EXPECT_EQ(after.size(), expected.size());
    // Where it differs, if it does; expect_site() shows the whole texts.
    EXPECT_TRUE(after == expected) << c.name << " differs from byte "
                                   << std::mismatch(after.begin(), after.end(), expected.begin(), expected.end()).first -
                                          after.begin();
    expect_site(folder, site);
    // The next case starts from the whole site, whatever this one left.
    write_file(folder.file(c.name), expected);
  }
}

// Files of another user may not be read without updating their access time: the run reads them
// as any reader does, and converts as it would over its own.
TEST(Rerun, OverTheFilesOfAnotherUserConvertsAsOverItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  // Root may read any file without updating its access time; without its capabilities it may do so
  // only for its own files, and the file modes hold for it.
  if (std::system("setpriv --bounding-set=-all --inh-caps=-all true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "running as root without setpriv";
  }
  test_support::RunOptions options;
  options.prefix = {"setpriv", "--bounding-set=-all", "--inh-caps=-all"};
  const std::string first = dictionary([](int k) { return std::to_string(40000 + k / 100) + " a"; });
  const std::string second = dictionary([](int k) { return std::to_string(40000 + k / 100) + (k == 50 ? " b" : " a"); });
  TempDir folder;
  ASSERT_EQ(run_on(folder, first).status, 0);
  write_file(folder.file("halvok-kx.txt"), second);
  constexpr uid_t kOther = 65534;
  for (const std::string& name : test_support::list_folder(folder.path)) {
    ASSERT_EQ(::chown(folder.file(name).c_str(), kOther, kOther), 0) << name;
    ASSERT_EQ(::chmod(folder.file(name).c_str(), name == "halvok-kx.txt" ? 0644 : 0666), 0) << name;
  }
  const auto result = run_program(folder.path, options);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, kNoReadMe);
  EXPECT_EQ(result.out, expected_console());
  expect_site(folder, expected_site(second));
}

// The system refuses a request to keep the access time for a file of another user: that one file
// is read as any reader reads it, and every file of the user's own still keeps its access time,
// those opened after it included.
TEST(Rerun, AFileOfAnotherUserLeavesTheUsersOwnFilesTheirAccessTime) {
  test_support::RunOptions options;
  options.prefix = as_other_user();
  if (options.prefix.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
  const std::string text = dictionary([](int k) { return std::to_string(40000 + k / 100) + " a"; });
  struct Case {
    const char* what;  // the file of root's among the user's
    const char* name;  // its name
    mode_t mode;       // its mode, so that the user may open it as the run does
  };
  const std::vector<Case> cases = {
      {"the dictionary, which the user may only read", "halvok-kx.txt", 0644},
      {"the second page, between two of the user's", "40001.htm", 0666},
      {"the index, opened before the pages", "cindex.html", 0666},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, text).status, 0) << c.what;
    ASSERT_EQ(::chown(folder.path.c_str(), kOtherUser, kOtherUser), 0);
    for (const std::string& name : test_support::list_folder(folder.path)) {
      const uid_t owner = name == c.name ? 0 : kOtherUser;
      ASSERT_EQ(::chown(folder.file(name).c_str(), owner, owner), 0) << name;
      ASSERT_EQ(::chmod(folder.file(name).c_str(), name == c.name ? c.mode : 0644), 0) << name;
    }
    age_every_file(folder);
    const auto result = run_program(folder.path, options);
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, kNoReadMe) << c.what;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    // Asked before this test reads any file.
    std::vector<std::string> accessed;
    for (const std::string& name : test_support::list_folder(folder.path)) {
      if (!not_accessed(folder, name)) accessed.push_back(name);
    }
    // Root's file was read as any reader reads it: where that shows no access time, neither
    // would the others'.
    if (std::count(accessed.begin(), accessed.end(), c.name) == 0) {
      GTEST_SKIP() << "this file system does not update access times on reading";
    }
    EXPECT_EQ(accessed, std::vector<std::string>{c.name}) << c.what;
    expect_site(folder, expected_site(text));
  }
}

// ---- nothing lost when a file is not what it seems ----

// A rerun over a site of two pages whose folder a careless or unlucky user changed first: each
// refusal ends the run with status 2 before a byte goes to a file of the run, every file as it
// was; a file with nothing to change needs no write access.
TEST(NothingLost, AFileThatIsNotWhatItSeemsIsRefusedAndEveryFileStaysWhole) {
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); });
  const std::vector<std::string> unprivileged = as_other_user();
  auto link_to = [](const char* target, const char* name, bool symbolic) {
    return [=](const TempDir& folder) {
      ::unlink(folder.file(name).c_str());
      const int made = symbolic ? ::symlink(target, folder.file(name).c_str())
                                : ::link(folder.file(target).c_str(), folder.file(name).c_str());
      return made == 0 ? std::string() : std::string("cannot link ") + name;
    };
  };
  auto read_only = [](std::vector<std::string> names) {
    return [names](const TempDir& folder) {
      for (const std::string& name : names) ::chmod(folder.file(name).c_str(), 0444);
      return std::string();
    };
  };
  // A FIFO the other user may only read, in place of `name`: opened for update it is refused,
  // and opened for reading alone it would wait for a writer that never comes.
  auto fifo_of_root = [](const char* name) {
    return [name](const TempDir& folder) {
      ::unlink(folder.file(name).c_str());
      return ::mkfifo(folder.file(name).c_str(), 0444) == 0 && ::chmod(folder.file(name).c_str(), 0444) == 0
                 ? std::string()
                 : std::string("mkfifo failed");
    };
  };
  struct Case {
    const char* what;
    std::function<std::string(const TempDir&)> arrange;  // changes the folder; why it cannot, or ""
    std::string shell;         // the redirections a shell gives the program, or ""
    bool unprivileged;         // run as another user, without root's capabilities
    int status;                // the exit status
    std::string first_line;    // standard error's first line
    std::string last_line;     // and its last, or "" when not checked
  };
  const std::string opened = "open: the file system takes this name for another that this run opened: one file for both";
  const std::string wrote = "open: the file system takes this name for another that this run wrote: one file for both";
  const std::vector<Case> cases = {
      {"the scratch file a hard link to the index", link_to("cindex.html", "filename.txt", false), "", false, kFailure,
       wrote, "filename.txt and cindex.html are one file"},
      {"the scratch file a symbolic link to the index", link_to("cindex.html", "filename.txt", true), "", false,
       kFailure, wrote, "filename.txt and cindex.html are one file"},
      {"the scratch file a hard link to the dictionary", link_to("halvok-kx.txt", "filename.txt", false), "", false,
       kFailure, opened, "filename.txt and halvok-kx.txt are one file"},
      {"the index a symbolic link to the dictionary", link_to("halvok-kx.txt", "cindex.html", true), "", false,
       kFailure, opened, "cindex.html and halvok-kx.txt are one file"},
      {"a page a hard link to the dictionary", link_to("halvok-kx.txt", "bbbbb.htm", false), "", false, kFailure,
       opened, "bbbbb.htm and halvok-kx.txt are one file"},
      {"standard output the index, opened for update", nullptr, "1<>cindex.html", false, kFailure,
       "open: the same file as standard output", ""},
      {"standard output appended to a page", nullptr, ">>aaaaa.htm", false, kFailure,
       "open: the same file as standard output", ""},
      {"a page a link to the null device, standard output too", link_to("/dev/null", "bbbbb.htm", true), ">/dev/null",
       false, kFailure, "open: not a regular file (a device)", ""},
      {"a FIFO of root's, mode 0444, under a page", fifo_of_root("bbbbb.htm"), "", true, kFailure,
       "open: not a regular file (a FIFO)", ""},
      {"a FIFO of root's, mode 0444, under the index", fifo_of_root("cindex.html"), "", true, kFailure,
       "open: not a regular file (a FIFO)", ""},
      {"a FIFO of root's, mode 0444, under the scratch file", fifo_of_root("filename.txt"), "", true, kFailure,
       "open: not a regular file (a FIFO)", ""},
      {"the pages, the index and the scratch file read-only, nothing to change",
       read_only({"aaaaa.htm", "bbbbb.htm", "cindex.html", "filename.txt"}), "", true, 0,
       "note: 2 keys are not a decimal code with optional blanks around it; their pages and index links are written "
       "all the same: key \"aaaaa\" on line 2, key \"bbbbb\" on line 10",
       ""},
  };
  std::string skipped;
  for (const Case& c : cases) {
    if (c.unprivileged && unprivileged.empty()) {
      skipped += std::string(c.what) + ": needs root to run as another user\n";
      continue;
    }
    TempDir folder;
    ASSERT_EQ(run_on(folder, dictionary_text).status, 0) << c.what;
    if (c.unprivileged) {
      ASSERT_EQ(::chown(folder.path.c_str(), kOtherUser, kOtherUser), 0);
      for (const std::string& name : test_support::list_folder(folder.path)) {
        ASSERT_EQ(::chown(folder.file(name).c_str(), kOtherUser, kOtherUser), 0);
      }
    }
    if (c.arrange) {
      const std::string why = c.arrange(folder);
      ASSERT_TRUE(why.empty()) << c.what << ": " << why;
    }
    std::map<std::string, std::string> before;
    for (const std::string& name : test_support::list_folder(folder.path)) {
      struct stat st;
      if (::stat(folder.file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) before[name] = read_file(folder.file(name));
    }
    age_every_file(folder);
    test_support::RunOptions options;
    if (c.unprivileged) options.prefix = unprivileged;
    if (!c.shell.empty()) {
      options.prefix.insert(options.prefix.end(), {"sh", "-c", "exec \"$0\" \"$@\" " + c.shell});
    }
    options.timeout_seconds = 30;
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    const std::vector<std::string> lines = split_lines(result.err);
    EXPECT_EQ(lines.empty() ? std::string() : lines.front(), c.first_line) << c.what << ": " << result.err;
    if (!c.last_line.empty()) {
      EXPECT_EQ(lines.empty() ? std::string() : lines.back(), c.last_line) << c.what << ": " << result.err;
    }
    // Every regular file as it was, bytes and modification time; the files the arrangement made
    // odd are the ones compared through their other names.
    for (const auto& [name, content] : before) {
      EXPECT_EQ(read_file(folder.file(name)), content) << c.what << ": " << name;
      EXPECT_TRUE(aged(folder, name)) << c.what << ": " << name << " was written";
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// ---- two names of one file ----

// The sample's second page and its last, the one before and the one after the index's first
// blocks reach its file.
constexpr char kSecondPage[] = "19975.htm";
constexpr char kLastPage[] = "40949.htm";

// The folder's names and what each holds, a link's target shown as "-> TARGET" before the bytes
// it leads to.
std::map<std::string, std::string> names_and_bytes(const TempDir& folder) {
  std::map<std::string, std::string> seen;
  for (const std::string& name : test_support::list_folder(folder.path)) {
    const std::string path = folder.file(name);
    std::string& shown = seen[name];
    if (std::filesystem::is_symlink(path)) shown = "-> " + std::filesystem::read_symlink(path).string() + "\n";
    if (std::filesystem::exists(path)) shown += read_file(path);
  }
  return seen;
}

// Expects every name of `before` to hold what it held, and its time, after the run `what`.
void expect_as_before(const TempDir& folder, const std::map<std::string, std::string>& before, const std::string& what) {
  const std::map<std::string, std::string> after = names_and_bytes(folder);
  EXPECT_EQ(after.size(), before.size()) << what << ": names made or removed";
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    EXPECT_TRUE(found != after.end() && found->second == bytes) << what << ": " << name << " changed";
    EXPECT_TRUE(aged(folder, name)) << what << ": " << name << " was written";
  }
}

// Gives `target` the second name `name` in `folder` (the file of that name removed first): a
// symbolic link when `symbolic`, else a hard link.
std::function<void(const TempDir&)> second_name(const char* target, const char* name, bool symbolic) {
  return [=](const TempDir& folder) {
    ::unlink(folder.file(name).c_str());
    const int made = symbolic ? ::symlink(target, folder.file(name).c_str())
                              : ::link(folder.file(target).c_str(), folder.file(name).c_str());
    ASSERT_EQ(made, 0) << name;
  };
}

// Removes `target`, then gives `name` a symbolic link to it that leads to no file: by `how`, "" its
// name alone, "full" the folder's full path, else that path of the folder before the name.
std::function<void(const TempDir&)> dangling_link(const char* target, const char* name, std::string how) {
  return [=](const TempDir& folder) {
    ASSERT_EQ(::unlink(folder.file(target).c_str()), 0);
    ::unlink(folder.file(name).c_str());
    if (how != "" && how != "full") {
      ASSERT_EQ(::mkdir(folder.file("sub").c_str(), 0755), 0);
    }
    const std::string to = how == "full" ? folder.file(target) : how + target;
    ASSERT_EQ(::symlink(to.c_str(), folder.file(name).c_str()), 0) << name;
  };
}

// The diagnostic of a name refused as one file with another name of the run.
std::string one_file(const char* verb, int unit, const std::string& name, const std::string& first) {
  return std::string("open: the file system takes this name for another that this run ") + verb +
         ": one file for both\n"
         "apparent state: unit " + std::to_string(unit) + " named " + name + "\n"
         "lately neither read nor written: the unit was not connected\n" +
         name + " and " + first + " are one file\n";
}

struct OneFileCase {
  const char* what;
  std::function<void(const TempDir&)> arrange;  // gives a name of the site another name's file
  std::string diagnostic;                       // standard error, whole
  std::vector<std::string> names;               // the two names of one file, where only they are compared
};

// A site of the sample in a new folder, arranged as `c` says, its files a year old.
void lay_out_site(const TempDir& model, const TempDir& folder, const OneFileCase& c) {
  std::filesystem::copy(model.path, folder.path, std::filesystem::copy_options::recursive);
  c.arrange(folder);
  age_every_file(folder);
}

// Two names the run would write (or the dictionary and one of them) that are one file: found
// once the dictionary is read, before any file is written, cut or created and before the first
// console line, in a run and in a check alike. The name refused is the one a run opens later,
// named with the first, as its open would; every file keeps its bytes and its time.
TEST(NothingLost, TwoNamesOfOneFileEndTheRunBeforeAnyFileIsTouched) {
  const std::string& sample = test_support::sample_dictionary();
  TempDir model;
  ASSERT_EQ(run_on(model, sample).status, 0);
  const std::vector<OneFileCase> cases = {
      {"the scratch file a hard link to the second page", second_name(kSecondPage, "filename.txt", false),
       one_file("wrote", 3, kSecondPage, "filename.txt"), {}},
      {"the scratch file a symbolic link to the second page", second_name(kSecondPage, "filename.txt", true),
       one_file("wrote", 3, kSecondPage, "filename.txt"), {}},
      {"the scratch file a symbolic link to the last page", second_name(kLastPage, "filename.txt", true),
       one_file("wrote", 3, kLastPage, "filename.txt"), {}},
      {"the index a hard link to the second page", second_name(kSecondPage, "cindex.html", false),
       one_file("wrote", 3, kSecondPage, "cindex.html"), {}},
      {"the index a symbolic link to the second page", second_name(kSecondPage, "cindex.html", true),
       one_file("wrote", 3, kSecondPage, "cindex.html"), {}},
      {"the index a symbolic link to the last page", second_name(kLastPage, "cindex.html", true),
       one_file("wrote", 3, kLastPage, "cindex.html"), {}},
      {"a page a symbolic link to the index", second_name("cindex.html", kSecondPage, true),
       one_file("wrote", 3, kSecondPage, "cindex.html"), {}},
      {"the last page a hard link to the second", second_name(kSecondPage, kLastPage, false),
       one_file("wrote", 3, kLastPage, kSecondPage), {}},
      {"the last page a symbolic link to the second", second_name(kSecondPage, kLastPage, true),
       one_file("wrote", 3, kLastPage, kSecondPage), {}},
      {"the second page a symbolic link to the last", second_name(kLastPage, kSecondPage, true),
       one_file("wrote", 3, kLastPage, kSecondPage), {}},
      {"a page a hard link to the dictionary", second_name("halvok-kx.txt", kSecondPage, false),
       one_file("opened", 3, kSecondPage, "halvok-kx.txt"), {}},
      {"the index a symbolic link to the dictionary", second_name("halvok-kx.txt", "cindex.html", true),
       one_file("opened", 24, "cindex.html", "halvok-kx.txt"), {}},
      {"the scratch file a hard link to the dictionary", second_name("halvok-kx.txt", "filename.txt", false),
       one_file("opened", 9, "filename.txt", "halvok-kx.txt"), {}},
      // A link that leads to no file yet would have the run create that file through it.
      {"the index a symbolic link to the last page, which is not there", dangling_link(kLastPage, "cindex.html", ""),
       one_file("wrote", 3, kLastPage, "cindex.html"), {}},
      {"the scratch file a symbolic link by the folder's full path to a page not there",
       dangling_link(kLastPage, "filename.txt", "full"), one_file("wrote", 3, kLastPage, "filename.txt"), {}},
      {"the index a symbolic link by another path of the folder to a page not there",
       dangling_link(kSecondPage, "cindex.html", "sub/../"), one_file("wrote", 3, kSecondPage, "cindex.html"), {}},
      {"the index a symbolic link to a link to a page not there",
       [](const TempDir& folder) {
         ASSERT_EQ(::unlink(folder.file(kLastPage).c_str()), 0);
         ASSERT_EQ(::symlink(kLastPage, folder.file("between").c_str()), 0);
         second_name("between", "cindex.html", true)(folder);
       },
       one_file("wrote", 3, kLastPage, "cindex.html"), {}},
      {"the dictionary a symbolic link to the last page, which holds the dictionary",
       [](const TempDir& folder) {
         ASSERT_EQ(::rename(folder.file("halvok-kx.txt").c_str(), folder.file(kLastPage).c_str()), 0);
         second_name(kLastPage, "halvok-kx.txt", true)(folder);
       },
       one_file("opened", 3, kLastPage, "halvok-kx.txt"), {}},
  };
  for (const OneFileCase& c : cases) {
    for (const bool check : {false, true}) {
      const std::string what = std::string(c.what) + (check ? ", a check" : ", a run");
      TempDir folder;
      lay_out_site(model, folder, c);
      const std::map<std::string, std::string> before = names_and_bytes(folder);
      test_support::RunOptions options;
      if (check) options.args = {"--check"};
      const auto result = run_program(folder.path, options);
      EXPECT_EQ(result.status, kFailure) << what;
      EXPECT_EQ(result.err, c.diagnostic) << what;
      EXPECT_EQ(result.out, "") << what;
      expect_as_before(folder, before, what);
    }
  }
}

// Where the folder may not be listed (mode 0333), the two names are found by the open of the
// second: it is refused before a byte goes to it, and the way out hands nothing on to that file
// through the first name, not the scratch file's line held back, not the index's lines still in
// its buffer: the two names' file keeps its bytes and its time. (The scratch file, when it is no
// such name, is left holding the name of the page refused, as after any failure.)
TEST(NothingLost, WhereTheFolderMayNotBeListedTheSecondNamesOpenIsRefusedAndNothingReachesItsFile) {
  const std::vector<std::string> unprivileged = as_other_user();
  if (unprivileged.empty()) GTEST_SKIP() << "running as another user needs root and setpriv";
  const std::string& sample = test_support::sample_dictionary();
  TempDir model;
  ASSERT_EQ(run_on(model, sample).status, 0);
  const std::vector<OneFileCase> cases = {
      {"the scratch file a hard link to the second page", second_name(kSecondPage, "filename.txt", false),
       one_file("wrote", 3, kSecondPage, "filename.txt"), {kSecondPage, "filename.txt"}},
      {"the scratch file a symbolic link to the last page", second_name(kLastPage, "filename.txt", true),
       one_file("wrote", 3, kLastPage, "filename.txt"), {kLastPage, "filename.txt"}},
      {"the index a symbolic link to the second page", second_name(kSecondPage, "cindex.html", true),
       one_file("wrote", 3, kSecondPage, "cindex.html"), {kSecondPage, "cindex.html"}},
      // The last page comes after whole blocks of the index were due: the names are found before.
      {"the index a symbolic link to the last page", second_name(kLastPage, "cindex.html", true),
       one_file("wrote", 3, kLastPage, "cindex.html"), {kLastPage, "cindex.html"}},
      {"the index a hard link to the last page", second_name(kLastPage, "cindex.html", false),
       one_file("wrote", 3, kLastPage, "cindex.html"), {kLastPage, "cindex.html"}},
      {"the index a symbolic link to the last page, which is not there", dangling_link(kLastPage, "cindex.html", ""),
       one_file("wrote", 3, kLastPage, "cindex.html"), {kLastPage, "cindex.html"}},
      {"the last page a hard link to the second", second_name(kSecondPage, kLastPage, false),
       one_file("wrote", 3, kLastPage, kSecondPage), {kSecondPage, kLastPage}},
  };
  for (const OneFileCase& c : cases) {
    for (const bool check : {false, true}) {
      const std::string what = std::string(c.what) + (check ? ", a check" : ", a run");
      TempDir folder;
      lay_out_site(model, folder, c);
      for (const std::string& name : test_support::list_folder(folder.path)) {
        ASSERT_EQ(::lchown(folder.file(name).c_str(), kOtherUser, kOtherUser), 0);
      }
      ASSERT_EQ(::chown(folder.path.c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(::chmod(folder.path.c_str(), 0333), 0);
      std::map<std::string, std::string> before = names_and_bytes(folder);
      std::erase_if(before, [&c](const auto& named) {
        return std::find(c.names.begin(), c.names.end(), named.first) == c.names.end();
      });
      test_support::RunOptions options;
      options.prefix = unprivileged;
      if (check) options.args = {"--check"};
      const auto result = run_program(folder.path, options);
      EXPECT_EQ(result.status, kFailure) << what;
      EXPECT_EQ(result.err, c.diagnostic) << what;
      const std::map<std::string, std::string> after = names_and_bytes(folder);
      for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << what << ": " << name << " changed";
        EXPECT_TRUE(aged(folder, name)) << what << ": " << name << " was written";
      }
      for (const std::string& name : c.names) EXPECT_EQ(after.count(name), before.count(name)) << what << ": " << name;
      ::chmod(folder.path.c_str(), 0755);
    }
  }
}

// A read that fails while a rerun compares a page: the run ends naming the read, and the page,
// its bytes so far all equal to its old ones, stays whole.
TEST(NothingLost, AFailedReadOfAPageBeingComparedEndsTheRunAndLeavesThePageWhole) {
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); });
  TempDir folder;
  ASSERT_EQ(run_on(folder, dictionary_text).status, 0);
  const std::string page = read_file(folder.file("aaaaa.htm"));
  test_support::RunOptions options;
  options.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", folder.file("aaaaa.htm"),
                    "-e", "trace=read", "-e", "inject=read:error=EIO"};
  const auto result = run_program(folder.path, options);
  EXPECT_EQ(result.status, kFailure) << result.err;
  const std::vector<std::string> lines = split_lines(result.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "close: reading the old bytes to compare: Input/output error") << result.err;
  EXPECT_EQ(read_file(folder.file("aaaaa.htm")), page);
}

// ---- page names refused before any file; notes after a complete run ----

// A key whose page name the open would refuse, at the first, a middle or the last entry line,
// ends the run before a file is written or cut: the live site keeps every byte and time, and the
// diagnostic names the key and its dictionary line (the header is line 1).
TEST(RefusedPageName, EndsTheRunBeforeAnyFileLeavingTheLiveSiteAsItWas) {
  struct Name {
    const char* what;   // the case
    std::string key;    // the key refused
    std::string shown;  // the key as the diagnostic shows it
    std::string cause;  // the diagnostic's first line
  };
  const std::vector<Name> names = {
      {"a slash", "1/2  ", "1/2  ", "open: the file name holds a '/': files are opened in the working folder only"},
      {"a NUL byte", std::string("1\0" "2  ", 5), "1\\02  ", "open: the file name holds a NUL byte"},
      {"an escape byte", "1\x1b[2J", "1\\x1b[2J", "open: the file name holds a control byte, which Windows refuses"},
      {"a device name", "CON  ", "CON  ", "open: the file name is a device's name on Windows"},
      {"a device name in lower case with a digit", "com1 ", "com1 ", "open: the file name is a device's name on Windows"},
      {"a colon", "12:34", "12:34", "open: the file name holds a ':', which names a stream of another file on Windows"},
  };
  const std::string live = dictionary([](int k) { return std::string(k < 100 ? "20000" : "20001") + " live"; });
  for (const Name& n : names) {
    for (const int entry : {1, 13202, kEntries}) {
      const std::string what = std::string(n.what) + " at entry " + std::to_string(entry);
      TempDir folder;
      ASSERT_EQ(run_on(folder, live).status, 0) << what;
      const std::string refused = dictionary([&](int k) {
        return (k == entry ? n.key : k < 100 ? "20000" : "20001") + std::string(" new text");
      });
      write_file(folder.file("halvok-kx.txt"), refused);
      const std::map<std::string, std::string> before = folder_content(folder.path);
      age_every_file(folder);
      const auto result = run_program(folder.path);
      EXPECT_EQ(result.status, kFailure) << what;
      EXPECT_EQ(result.err, n.cause + "\n"
                            "apparent state: unit 3 named " + n.shown + ".htm\n"
                            "lately neither read nor written: the unit was not connected\n"
                            "key \"" + n.shown + "\" on line " + std::to_string(entry + 1) +
                            " of halvok-kx.txt: page " + n.shown + ".htm\n")
          << what;
      EXPECT_EQ(result.out, "") << what;
      EXPECT_EQ(folder_content(folder.path), before) << what;
      for (const auto& [name, content] : before) EXPECT_TRUE(aged(folder, name)) << what << ": " << name;
    }
  }
}

// A complete run tells on standard error, once every file and console line is out, what the format
// did not convert or wrote as it found it; each thing once, with its count and first lines; last,
// that the folder has no read-me page. The site, the console and the status are those of a run
// with nothing to tell.
// A code field that names no character set a page can declare is told when the pages hold bytes
// beyond ASCII, with the first line that holds one; under a code field that declares UTF-8, the
// entry lines whose bytes are not UTF-8 are counted, a character cut at column 199 of a longer
// line left to its own note.
TEST(CompleteRunNotes, ACodeFieldThatDeclaresNothingAndBytesNotValidInTheDeclaredUtf8AreTold) {
  const auto plain = [](int k) { return std::to_string(20000 + k / 5000) + " entry " + std::to_string(k); };
  const auto header = [](const std::string& name, const std::string& code) {
    return "26404  " + pad(name, 48) + " " + pad(code, 24) + " " + pad("test conversion", 41);
  };
  const std::string undeclared_tail =
      ") in what the web server says or in its own guess; put a label such as UTF-8 or EUC-JP there alone\n";
  const std::string invalid_tail =
      " bytes that are not valid UTF-8, the character set the code field declares: a browser shows them as "
      "replacement characters; ";
  struct Case {
    const char* what;  // the case
    std::string text;  // the dictionary
    std::string err;   // the whole of standard error, the read-me page's note left out
  };
  const std::vector<Case> cases = {
      {"Shift_JIS bytes under a UTF-8 code field", dictionary([&](int k) {
         return k == 2 ? "20000 \x82\xa0" : k == 30 ? "20001 \x93\xfa\x96\x7b" : plain(k);
       }),
       "note: 2 entry lines hold" + invalid_tail + "lines 3, 31\n"},
      {"Latin-1 on 27 lines under a UTF-8 code field", dictionary([&](int k) {
         return k % 1000 == 1 ? "20000 caf\xe9" : plain(k);
       }),
       "note: 27 entry lines hold" + invalid_tail + "lines 2, 1002, 2002, 3002, 4002, ...\n"},
      {"an overlong form, a surrogate, a code above U+10FFFF, a lone continuation byte", dictionary([&](int k) {
         return k == 5 ? "20000 \xc0\xaf" : k == 6 ? "20000 \xed\xa0\x80" : k == 7 ? "20000 \xf4\x90\x80\x80"
                : k == 8 ? "20000 \x80" : plain(k);
       }),
       "note: 4 entry lines hold" + invalid_tail + "lines 6, 7, 8, 9\n"},
      {"a line of its own end inside a character, and a key of Latin-1", dictionary([&](int k) {
         return k == 3 ? "20000 abc\xe4\xb8" : k == 9 ? "\xe9    x" : plain(k);
       }),
       "note: 1 key is not a decimal code with optional blanks around it; its page and index link are written all "
       "the same: key \"\xe9    \" on line 10\n"
       "note: 2 entry lines hold" + invalid_tail + "lines 4, 10\n"},
      {"whole characters of 2, 3 and 4 bytes under a UTF-8 code field", dictionary([&](int k) {
         return k == 2 ? "20000 \xc3\xa9 \xe4\xb8\x80 \xf0\x9f\x98\x80" : plain(k);
       }),
       ""},
      {"another label of UTF-8, with blanks before it", dictionary([&](int k) {
         return k == 100 ? "20000 \xff" : plain(k);
       }, header("Test dictionary", "  utf8")),
       "note: 1 entry line holds" + invalid_tail + "line 101\n"},
      {"a code field of other words, UTF-8 text and Latin-1", dictionary([&](int k) {
         return k == 4 ? "19968 \xe4\xb8\x80" : k == 5 ? "20000 caf\xe9" : plain(k);
       }, header("Test dictionary", "UTF-8, decimal keys")),
       "note: the code field (line 1, columns 57-80), \"UTF-8, decimal keys\", names no character set a page can "
       "declare, so the pages declare none and a browser reads their bytes beyond ASCII (first on line 5" +
           undeclared_tail},
      {"a blank code field and a name beyond ASCII", dictionary(plain, header("Dictionnaire fran\xc3\xa7" "ais", "")),
       "note: the code field (line 1, columns 57-80) is blank, so the pages declare no character set and a browser "
       "reads their bytes beyond ASCII (first on line 1" + undeclared_tail},
      {"UTF-16LE, a label no page can declare", dictionary([&](int k) {
         return k == 26404 ? "20000 \xe4\xb8\x80" : plain(k);
       }, header("Test dictionary", "UTF-16LE")),
       "note: the code field (line 1, columns 57-80), \"UTF-16LE\", names no character set a page can declare, so "
       "the pages declare none and a browser reads their bytes beyond ASCII (first on line 26405" + undeclared_tail},
      {"a code field of other words over ASCII alone", dictionary(plain, header("Test dictionary", "UTF-8, decimal keys")),
       ""},
      {"a blank code field over ASCII alone", dictionary(plain, header("Test dictionary", "")), ""},
      {"Shift_JIS bytes under a Shift_JIS code field", dictionary([&](int k) {
         return k == 2 ? "20000 \x82\xa0" : plain(k);
       }, header("Test dictionary", "Shift_JIS")),
       ""},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const auto result = run_on(folder, c.text);
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.err, c.err + kNoReadMe) << c.what;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    expect_site(folder, expected_site(c.text));
  }
}

TEST(CompleteRunNotes, EachThingToTellIsToldOnceWithItsCountAndFirstLines) {
  const auto plain = [](int k) { return std::to_string(20000 + k / 5000) + " entry " + std::to_string(k); };
  const std::string wide = "20000 " + std::string(193, 'w');  // 199 columns
  struct Case {
    const char* what;        // the case
    std::string text;        // the dictionary
    std::string err;         // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"decimal keys with blanks around them, lines of 199 columns, CR LF line ends",
       [&] {
         std::string crlf;
         for (char c : dictionary([&](int k) { return k % 3 == 0 ? std::string("  916") : k % 3 == 1 ? wide : "123   x"; })) {
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         }
         return crlf;
       }(),
       ""},
      {"26405 entry lines", dictionary(plain) + "20000 one more\n",
       "note: 1 line after entry line 26404 was not converted: the format holds 26404 entry lines; line 26406\n"},
      {"26500 entry lines",
       [&] {
         std::string text = dictionary(plain);
         for (int k = 26405; k <= 26500; ++k) text += "20000 more " + std::to_string(k) + "\n";
         return text;
       }(),
       "note: 96 lines after entry line 26404 were not converted: the format holds 26404 entry lines; lines 26406, "
       "26407, 26408, 26409, 26410, ...\n"},
      {"an empty line and a last one without its line end after the last entry", dictionary(plain) + "\n20000 x",
       "note: 2 lines after entry line 26404 were not converted: the format holds 26404 entry lines; lines 26406, "
       "26407\n"},
      {"a line of 200 columns", dictionary([&](int k) { return k == 7 ? wide + "2" : plain(k); }),
       "note: 1 entry line is longer than 199 columns: the columns past 199 were not converted; line 8\n"},
      {"a line of 200 columns with CR LF line ends",
       [&] {
         std::string crlf;
         for (char c : dictionary([&](int k) { return k == 7 ? wide + "2" : k == 8 ? wide : plain(k); })) {
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         }
         return crlf;
       }(),
       "note: 1 entry line is longer than 199 columns: the columns past 199 were not converted; line 8\n"},
      {"lines of 400 columns, the last entry line one", dictionary([&](int k) {
         return k == 3 || k == kEntries ? wide + std::string(201, 'z') : plain(k);
       }),
       "note: 2 entry lines are longer than 199 columns: the columns past 199 were not converted; lines 4, 26405\n"},
      {"column 199 inside a 3-byte character, begun at column 198 or 199", dictionary([&](int k) {
         return k == 10 ? wide.substr(0, 197) + "\xe4\xb8\x80" : k == 20 ? wide.substr(0, 198) + "\xe4\xb8\x80 x" : plain(k);
       }),
       "note: 2 entry lines are longer than 199 columns: the columns past 199 were not converted; lines 11, 21\n"
       "note: 2 entry lines end inside a UTF-8 character at column 199: a page then holds that character cut, which "
       "is invalid UTF-8; lines 11, 21\n"},
      {"a 3-byte character that ends at column 199, and Latin-1 bytes before a cut", dictionary([&](int k) {
         return k == 10 ? wide.substr(0, 196) + "\xe4\xb8\x80" "x" : k == 11 ? "20000 \xe9" + wide.substr(7, 191) + "\xe4\xb8\x80" : plain(k);
       }),
       "note: 2 entry lines are longer than 199 columns: the columns past 199 were not converted; lines 11, 12\n"
       "note: 1 entry line holds bytes that are not valid UTF-8, the character set the code field declares: a "
       "browser shows them as replacement characters; line 12\n"},
      {"a blank key and a key of letters, each on many lines", dictionary([&](int k) {
         return k % 100 == 5 ? std::string("") : k % 100 == 9 ? "abcde x" : plain(k);
       }),
       "note: 2 keys are not a decimal code with optional blanks around it; their pages and index links are written "
       "all the same: key \"     \" on line 6, key \"abcde\" on line 10\n"},
      {"a key with a DEL byte, and one of a UTF-8 letter", dictionary([&](int k) {
         return k == 26404 ? "12\x7f" "34" : k == 2 ? "\xc3\xa9    x" : plain(k);
       }),
       "note: 2 keys are not a decimal code with optional blanks around it; their pages and index links are written "
       "all the same: key \"\xc3\xa9   \" on line 3, key \"12\\x7f34\" on line 26405\n"},
      {"six keys that are no decimal code among two that are", dictionary([&](int k) {
         return k == 1 ? "abcde" : k == 2 ? "x y z" : k == 3 ? "12 3 " : k == 4 ? "" : k == 5 ? "123" : k == 6 ? "ab"
                : k == 7 ? "2" : k == 8 ? "-1" : plain(k);
       }),
       "note: 6 keys are not a decimal code with optional blanks around it; their pages and index links are written "
       "all the same: key \"abcde\" on line 2, key \"x y z\" on line 3, key \"12 3 \" on line 4, key \"     \" on "
       "line 5, key \"ab   \" on line 7, ...\n"},
      {"all of them", dictionary([&](int k) {
         return k == 4 ? "abcde" + std::string(300, 'a') : k == 5 ? wide.substr(0, 198) + "\xc3\xa9" : plain(k);
       }) + "20000 after\n",
       "note: 1 line after entry line 26404 was not converted: the format holds 26404 entry lines; line 26406\n"
       "note: 2 entry lines are longer than 199 columns: the columns past 199 were not converted; lines 5, 6\n"
       "note: 1 entry line ends inside a UTF-8 character at column 199: a page then holds that character cut, which "
       "is invalid UTF-8; line 6\n"
       "note: 1 key is not a decimal code with optional blanks around it; its page and index link are written all "
       "the same: key \"abcde\" on line 5\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const auto result = run_on(folder, c.text);
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.err, c.err + kNoReadMe) << c.what;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    std::string lf;
    for (char ch : c.text) {
      if (ch != '\r') lf += ch;
    }
    expect_site(folder, expected_site(lf));
  }
}

// The sample dictionaries, a UTF-8 one and a Japanese one in EUC-JP, have long lines and nothing
// else to tell: their notes name exactly those lines, and those whose column 199 ends inside a
// character of the dictionary's own character set.
TEST(CompleteRunNotes, TheSampleDictionariesTellExactlyTheirLongLines) {
  struct Case {
    const char* what;  // the sample
    std::string text;  // its bytes
    bool utf8;         // it is UTF-8
  };
  for (const Case& c : {Case{"the UTF-8 sample", test_support::sample_dictionary(), true},
                        Case{"the EUC-JP sample", sample::euc_jp_dictionary_text(), false}}) {
    TempDir folder;
    const auto result = run_on(folder, c.text);
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    const std::string notes = long_line_notes(c.text, c.utf8);
    EXPECT_EQ(result.err, notes + kNoReadMe) << c.what;
    // Each has long lines, and characters cut at column 199.
    EXPECT_EQ(split_lines(notes).size(), 2u) << c.what;
  }
}

// Lines after the last entry line are counted in what the reading phase read ahead and in one
// more read at most: a tail of 4 MB is never read whole, and its note says "at least".
TEST(CompleteRunNotes, ALongTailIsCountedAsFarAsOneMoreReadGoes) {
  const std::string text = dictionary([](int k) { return std::to_string(20000 + k / 5000) + " entry"; });
  std::string tail;
  for (int k = 0; k < 400000; ++k) tail += "20000 tail\n";
  // The reads of the dictionary the run makes.
  auto reads_of = [](const TempDir& folder, const std::string& dictionary_text, std::string& err) {
    write_file(folder.file("halvok-kx.txt"), dictionary_text);
    const std::string log = folder.file("reads.log");
    test_support::RunOptions options;
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":detect_leaks=0";
    options.prefix = {"env", sanitizer, "strace", "-f", "-qq", "-o", log, "-P", folder.file("halvok-kx.txt"),
                      "-e", "trace=read,pread64"};
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, 0) << result.err;
    err = result.err;
    const std::size_t count = split_lines(read_file(log)).size();
    std::filesystem::remove(log);
    return count;
  };
  TempDir folder;
  std::string plain_err;
  std::string tail_err;
  const std::size_t plain_reads = reads_of(folder, text, plain_err);
  const std::size_t tail_reads = reads_of(folder, text + tail, tail_err);
  EXPECT_EQ(plain_err, kNoReadMe);
  EXPECT_LE(tail_reads, plain_reads + 1);
  const std::string start = "note: at least ";
  const std::string end =
      " lines after entry line 26404 were not converted: the format holds 26404 entry lines; lines 26406, 26407, "
      "26408, 26409, 26410, ...\n" + kNoReadMe;
  ASSERT_GT(tail_err.size(), start.size() + end.size()) << tail_err;
  EXPECT_EQ(tail_err.substr(0, start.size()), start) << tail_err;
  EXPECT_EQ(tail_err.substr(tail_err.size() - end.size()), end) << tail_err;
  const long counted = std::stol(tail_err.substr(start.size()));
  EXPECT_GT(counted, 0);
  EXPECT_LT(counted, 400000);
  expect_site(folder, expected_site(text));
}

// The read-me page that every page and the index link to is the user's: after a complete run, and
// after a check (its answer and status as they are), a note says when the folder has none under
// that exact name, or when that name is not a regular file. The note is the last line, and the
// name is never opened or changed.
TEST(CompleteRunNotes, AMissingReadMePageIsToldLast) {
  const std::string text = dictionary([](int k) { return std::to_string(20000 + k / 5000) + " entry"; });
  const std::string page = "<html>read me</html>\n";
  struct Row {
    const char* what;                                    // what the folder has under the name
    std::function<void(const TempDir& folder)> arrange;  // makes it
    std::string err;                                     // the whole of standard error, of the run and the check
  };
  const std::vector<Row> rows = {
      {"nothing", [](const TempDir&) {}, kNoReadMe},
      {"the read-me page", [&](const TempDir& folder) { write_file(folder.file("halvok_readme.htm"), page); }, ""},
      {"a link to a read-me page elsewhere",
       [&](const TempDir& folder) {
         write_file(folder.file("shared.htm"), page);
         ASSERT_EQ(::symlink("shared.htm", folder.file("halvok_readme.htm").c_str()), 0);
       },
       ""},
      {"the read-me page under a name that differs in case",
       [&](const TempDir& folder) { write_file(folder.file("HALVOK_README.HTM"), page); }, kNoReadMe},
      {"a link that leads nowhere",
       [](const TempDir& folder) { ASSERT_EQ(::symlink("gone.htm", folder.file("halvok_readme.htm").c_str()), 0); },
       kNoReadMe},
      {"a folder",
       [](const TempDir& folder) { ASSERT_EQ(::mkdir(folder.file("halvok_readme.htm").c_str(), 0755), 0); },
       "note: halvok_readme.htm, the read-me page that every page and the index link to, is not a regular file in "
       "this folder (a folder)\n"},
      {"a FIFO",
       [](const TempDir& folder) { ASSERT_EQ(::mkfifo(folder.file("halvok_readme.htm").c_str(), 0644), 0); },
       "note: halvok_readme.htm, the read-me page that every page and the index link to, is not a regular file in "
       "this folder (a FIFO)\n"},
      {"a link to itself",
       [](const TempDir& folder) {
         ASSERT_EQ(::symlink("halvok_readme.htm", folder.file("halvok_readme.htm").c_str()), 0);
       },
       "note: cannot tell whether this folder has halvok_readme.htm, the read-me page that every page and the index "
       "link to: Too many levels of symbolic links\n"},
  };
  for (const Row& row : rows) {
    TempDir folder;
    row.arrange(folder);
    const auto result = run_on(folder, text + "20000 after\n");
    EXPECT_EQ(result.status, 0) << row.what << "\n" << result.err;
    EXPECT_EQ(result.err,
              "note: 1 line after entry line 26404 was not converted: the format holds 26404 entry lines; line 26406\n" +
                  row.err)
        << row.what;
    EXPECT_EQ(result.out, expected_console()) << row.what;
    expect_site(folder, expected_site(text));
    test_support::RunOptions options;
    options.args = {"--check"};
    const auto check = run_program(folder.path, options);
    EXPECT_EQ(check.status, 0) << row.what << "\n" << check.err;
    EXPECT_EQ(check.out, "up to date\n") << row.what;
    EXPECT_EQ(check.err,
              "note: 1 line after entry line 26404 was not converted: the format holds 26404 entry lines; line 26406\n" +
                  row.err)
        << row.what;
    struct stat status {};
    if (::stat(folder.file("halvok_readme.htm").c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      EXPECT_EQ(read_file(folder.file("halvok_readme.htm")), page) << row.what;
    }
  }
}

// ---- stale pages: pages of keys gone from the dictionary ----

namespace {

// The dictionary of the stale page runs: the keys 40000 and 40001.
const std::string& later_dictionary() {
  static const std::string text = dictionary([](int k) { return (k <= 100 ? "40000" : "40001") + std::string(" x"); });
  return text;
}

// A page of the title reference `reference` as the program writes one from a dictionary of the test header.
std::string stale_page(const std::string& reference) {
  return " <HTML><meta charset=\"UTF-8\">" + kHeaderText.substr(6) + "\n<font size=6 color=\"#0000FF\"> &#" +
         reference + "; </font><P>\n<br>" + pad(" gone", 194) +
         "\n <P><HR><P><a href=\"cindex.html\">Character Index</a>\n"
         "<P><HR><P>26404 entries<BR>" + pad("Test dictionary", 48) + "<BR>" + pad("UTF-8", 24) + "<BR>" +
         pad("test conversion", 41) + "<P>\n <a href=\"halvok_readme.htm\">Read me</a>\n </body></html>\n";
}

const std::string kOneStale =
    "1 stale page, of a key no longer in halvok-kx.txt: 40002.htm; run again with --prune to remove it\n";

test_support::RunResult run_with_args(const TempDir& folder, std::vector<std::string> args,
                                      std::vector<std::string> prefix = {}) {
  test_support::RunOptions options;
  options.args = std::move(args);
  options.prefix = std::move(prefix);
  return run_program(folder.path, options);
}

// The files of a folder by name, what each is: its bytes, "-> TARGET" for a link, "folder", "fifo".
std::map<std::string, std::string> what_is_there(const TempDir& folder) {
  std::map<std::string, std::string> there;
  for (const std::string& name : test_support::list_folder(folder.path)) {
    struct stat status {};
    EXPECT_EQ(::lstat(folder.file(name).c_str(), &status), 0) << name;
    if (S_ISLNK(status.st_mode)) {
      there[name] = "-> " + std::filesystem::read_symlink(folder.file(name)).string();
    } else if (S_ISDIR(status.st_mode)) {
      there[name] = "folder";
    } else if (S_ISFIFO(status.st_mode)) {
      there[name] = "fifo";
    } else {
      there[name] = read_file(folder.file(name)) + " (inode " + std::to_string(status.st_ino) + ")";
    }
  }
  return there;
}

// The lines of `text`, sorted.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines = split_lines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

TEST(StalePages, APageOfAKeyGoneIsNamedOnEveryRunThenRemovedWithPrune) {
  TempDir folder;
  const std::string earlier = dictionary([](int k) { return (k <= 100 ? "40000" : k <= 200 ? "40001" : "40002") + std::string(" x"); });
  auto result = run_on(folder, earlier);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, kNoReadMe);
  const std::string page = read_file(folder.file("40002.htm"));
  for (int round = 0; round < 2; ++round) {
    result = run_on(folder, later_dictionary());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected_console()) << round;
    EXPECT_EQ(result.err, kOneStale + kNoReadMe) << round;
    EXPECT_EQ(read_file(folder.file("40002.htm")), page) << round;
  }
  // Started elsewhere, the folder named after --prune.
  TempDir elsewhere;
  test_support::RunOptions options;
  options.args = {"--prune", folder.path};
  result = run_program(elsewhere.path, options);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, expected_console());
  EXPECT_EQ(result.err, "removed 40002.htm\n" + kNoReadMe);
  EXPECT_EQ(test_support::list_folder(elsewhere.path), std::vector<std::string>{});
  expect_site(folder, expected_site(later_dictionary()));
  EXPECT_EQ(test_support::list_folder(folder.path),
            (std::vector<std::string>{"40000.htm", "40001.htm", "cindex.html", "filename.txt", "halvok-kx.txt"}));
  // Nothing stale is left: the next runs, with --prune or without, say nothing of stale pages.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--prune"}, std::vector<std::string>{}}) {
    result = run_with_args(folder, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, kNoReadMe);
  }
}

TEST(StalePages, TheLineCountsThemNamesTheFirstFiveInByteOrderAndPruneRemovesEach) {
  struct Case {
    std::vector<std::string> keys;  // the keys of the stale pages, their references less their blanks
    std::string line;               // the line of a run without --prune
  };
  const std::vector<Case> cases = {
      {{"  916"},
       "1 stale page, of a key no longer in halvok-kx.txt:   916.htm; run again with --prune to remove it\n"},
      {{"50001", "50000"},
       "2 stale pages, of keys no longer in halvok-kx.txt: 50000.htm, 50001.htm; run again with --prune to remove "
       "them\n"},
      {{"50006", "50002", "50004", "50000", "50003", "50005", "50001"},
       "7 stale pages, of keys no longer in halvok-kx.txt: 50000.htm, 50001.htm, 50002.htm, 50003.htm, 50004.htm "
       "and 2 more; run again with --prune to remove them\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    std::vector<std::string> removed;
    for (const std::string& key : c.keys) {
      write_file(folder.file(key + ".htm"), stale_page(key.substr(key.find_first_not_of(' '))));
      removed.push_back("removed " + key + ".htm");
    }
    std::sort(removed.begin(), removed.end());
    auto result = run_on(folder, later_dictionary());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.line + kNoReadMe);
    result = run_with_args(folder, {"--prune"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected_console());
    ASSERT_TRUE(result.err.ends_with(kNoReadMe)) << result.err;
    EXPECT_EQ(sorted_lines(result.err.substr(0, result.err.size() - kNoReadMe.size())), removed);
    EXPECT_EQ(test_support::list_folder(folder.path).size(), 5u);
  }
}

TEST(StalePages, NothingButAPageOfItsOwnKeyThatNoKeyNamesIsCountedOrRemoved) {
  struct Case {
    const char* what;                                    // the file left alone
    std::function<void(const TempDir& folder)> arrange;  // makes it beside the site
  };
  const std::string gone = stale_page("50001");
  const std::vector<Case> cases = {
      {"the user's read-me page",
       [](const TempDir& folder) { write_file(folder.file("halvok_readme.htm"), "<html>read me</html>\n"); }},
      {"notes.htm, a page of the user's",
       [](const TempDir& folder) { write_file(folder.file("notes.htm"), "<html>my notes</html>\n"); }},
      {"notes.htm holding a page of another key",
       [](const TempDir& folder) { write_file(folder.file("notes.htm"), stale_page("50000")); }},
      {"a page-shaped name with other bytes",
       [](const TempDir& folder) { write_file(folder.file("50000.htm"), "not a page at all\n"); }},
      {"a page whose last byte changed",
       [gone](const TempDir& folder) { write_file(folder.file("50001.htm"), gone.substr(0, gone.size() - 1) + "X"); }},
      {"a page whose page end line has one byte changed",
       [gone](const TempDir& folder) {
         write_file(folder.file("50001.htm"), gone.substr(0, gone.size() - 3) + "L>\n");
       }},
      {"a page whose title is another key's",
       [](const TempDir& folder) { write_file(folder.file("50001.htm"), stale_page("50002")); }},
      // A page edited by hand: a line of the user's own, a line's width, a line moved, a line repeated.
      {"a page with a line of the user's own after its title",
       [gone](const TempDir& folder) {
         const std::size_t entry = gone.find("<br>");
         write_file(folder.file("50001.htm"), gone.substr(0, entry) + "<p>my note</p>\n" + gone.substr(entry));
       }},
      {"a page whose entry line is a byte longer",
       [gone](const TempDir& folder) {
         const std::size_t entry = gone.find("<br>");
         write_file(folder.file("50001.htm"), gone.substr(0, entry) + "<br> " + gone.substr(entry + 4));
       }},
      {"a page whose back link is moved before its entry line",
       [gone](const TempDir& folder) {
         const std::string back = " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n";
         std::string moved = gone;
         moved.erase(moved.find(back), back.size());
         moved.insert(moved.find("<br>"), back);
         write_file(folder.file("50001.htm"), moved);
       }},
      {"a page whose page end is written twice",
       [gone](const TempDir& folder) { write_file(folder.file("50001.htm"), gone + " </body></html>\n"); }},
      {"a symlink named like a stale page, to a page of its key",
       [gone](const TempDir& folder) {
         write_file(folder.file("elsewhere"), gone);
         ASSERT_EQ(::symlink("elsewhere", folder.file("50001.htm").c_str()), 0);
       }},
      {"a folder named like a stale page",
       [](const TempDir& folder) { ASSERT_EQ(::mkdir(folder.file("50001.htm").c_str(), 0755), 0); }},
      {"a FIFO named like a stale page",
       [](const TempDir& folder) { ASSERT_EQ(::mkfifo(folder.file("50001.htm").c_str(), 0644), 0); }},
      // "40001.htm" with its blanks moved: its title, less the blanks, would be its own.
      {"a hard link of a current page under a stale name whose title it holds",
       [](const TempDir& folder) {
         ASSERT_EQ(::link(folder.file("  916.htm").c_str(), folder.file("916  .htm").c_str()), 0);
       }},
  };
  const std::string text = dictionary([](int k) { return (k <= 100 ? "  916" : "40001") + std::string(" x"); });
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, text).status, 0) << c.what;
    write_file(folder.file("40002.htm"), stale_page("40002"));  // the one stale page
    c.arrange(folder);
    std::map<std::string, std::string> left = what_is_there(folder);
    const std::string read_me_note = left.count("halvok_readme.htm") != 0 ? "" : kNoReadMe;
    auto result = run_program(folder.path);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.err, kOneStale + read_me_note) << c.what;
    EXPECT_EQ(what_is_there(folder), left) << c.what;
    result = run_with_args(folder, {"--prune"});
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    EXPECT_EQ(result.err, "removed 40002.htm\n" + read_me_note) << c.what;
    left.erase("40002.htm");
    EXPECT_EQ(what_is_there(folder), left) << c.what;
  }
}

TEST(StalePages, PruneWithNothingStaleSaysNothingAndRemovesNothing) {
  TempDir folder;
  write_file(folder.file("halvok_readme.htm"), "<html>read me</html>\n");
  write_file(folder.file("notes.htm"), "<html>my notes</html>\n");
  for (const char* run : {"fresh", "rerun"}) {
    auto result = run_on(folder, later_dictionary());
    result = run_with_args(folder, {"--prune"});
    EXPECT_EQ(result.status, 0) << run;
    EXPECT_EQ(result.out, expected_console()) << run;
    EXPECT_EQ(result.err, "") << run;
    EXPECT_EQ(test_support::list_folder(folder.path),
              (std::vector<std::string>{"40000.htm", "40001.htm", "cindex.html", "filename.txt", "halvok-kx.txt",
                                        "halvok_readme.htm", "notes.htm"}))
        << run;
  }
}

TEST(StalePages, AFailedOrInterruptedRunWithPruneRemovesNothing) {
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":detect_leaks=0";
  // An interrupt at the first write to `file`, in the folder given to the prefix.
  auto interrupt_at = [sanitizer](const std::string& file) {
    return [sanitizer, file](const TempDir& folder) -> std::vector<std::string> {
      return {"env", sanitizer, "strace", "-f", "-qq", "-o", "/dev/null", "-P", folder.file(file), "-e", "signal=none",
              "-e", "inject=write,pwrite64:signal=SIGINT:when=1"};
    };
  };
  struct Case {
    const char* what;                                                    // how the run ends
    std::string dictionary;                                              // the dictionary it converts
    std::function<std::vector<std::string>(const TempDir&)> prefix;      // the words before the program
    int status;                                                          // its exit status
    std::string first_line;                                              // the first line of standard error
  };
  const std::string short_one = later_dictionary().substr(0, later_dictionary().rfind('\n', later_dictionary().size() - 2) + 1);
  const std::vector<Case> cases = {
      {"a dictionary one line short", short_one, nullptr, kFailure, "fmt: end of file"},
      {"a key whose page name Windows refuses, last",
       dictionary([](int k) { return (k < kEntries ? "40000" : "12:34") + std::string(" x"); }), nullptr, kFailure,
       "open: the file name holds a ':', which names a stream of another file on Windows"},
      {"an interrupt as the index is written", later_dictionary(), interrupt_at("cindex.html"), 1, "Interrupt"},
      {"an interrupt as the scratch file is written, the conversion's last write", later_dictionary(),
       interrupt_at("filename.txt"), 1, "Interrupt"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.file("40002.htm"), stale_page("40002"));
    write_file(folder.file("filename.txt"), "an older scratch file\n");
    write_file(folder.file("halvok-kx.txt"), c.dictionary);
    auto result = run_with_args(folder, {"--prune"}, c.prefix ? c.prefix(folder) : std::vector<std::string>{});
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    const std::vector<std::string> lines = split_lines(result.err);
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines[0], c.first_line) << c.what;
    EXPECT_EQ(result.err.find("removed"), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(read_file(folder.file("40002.htm")), stale_page("40002")) << c.what;
  }
}

// Standard error on a pipe that nobody reads, full from the start (one memory page): a prune of
// 400 stale pages waits for it once, then says its lines without waiting, and removes every page,
// status 0 as before. The run must end long before 400 waits of a second: a hang check, not a
// measure of speed.
TEST(StalePages, PruneWithStandardErrorOnAFullPipeNobodyReadsWaitsForItOnce) {
  TempDir folder;
  ASSERT_EQ(run_on(folder, later_dictionary()).status, 0);
  constexpr int kStale = 400;
  for (int k = 0; k < kStale; ++k) {
    const std::string key = std::to_string(50000 + k);
    write_file(folder.file(key + ".htm"), stale_page(key));
  }
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  ASSERT_GT(::fcntl(err_pipe[1], F_SETPIPE_SZ, 4096), 0);
  ::fcntl(err_pipe[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (::write(err_pipe[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(err_pipe[1], F_SETFL, 0);
  std::string program = test_support::program_path();
  std::string prune = "--prune";
  char* argv[] = {program.data(), prune.data(), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(folder.path.c_str()) != 0) _exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err_pipe[1], 2);
    ::execv(argv[0], argv);
    _exit(127);
  }
  ::close(err_pipe[1]);
  int status = 0;
  pid_t ended = 0;
  for (int tenth = 0; tenth < 600 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++tenth) ::usleep(100000);
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "a prune of " << kStale << " stale pages had not ended after 60 s";
  }
  ::close(err_pipe[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> left;
  for (const std::string& name : test_support::list_folder(folder.path)) {
    if (name.starts_with("5")) left.push_back(name);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

namespace {

// The output of `command` run by the shell, its last line end left out; empty when it fails.
std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
    if (::pclose(pipe) != 0) out.clear();
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A folder on an exFAT image through FUSE (mount.exfat-fuse on a loop device): a file system that
// ignores letter case and gives each spelling of a name an inode number of its own, so that the
// run's identity of a page cannot tell the page under another spelling.
class ExfatFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "an exFAT folder through FUSE needs root (a loop device, a mount)";
    if (!exists("/dev/fuse")) GTEST_SKIP() << "an exFAT folder through FUSE needs /dev/fuse, which this machine lacks";
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
      if (shell_output(std::string("command -v ") + tool).empty()) {
        GTEST_SKIP() << "an exFAT folder through FUSE needs " << tool << " (exfatprogs, exfat-fuse, mount)";
      }
    }
    const std::string image = scratch_.file("exfat.img");
    mount_ = scratch_.file("mnt");
    ASSERT_EQ(::mkdir(mount_.c_str(), 0755), 0);
    ASSERT_EQ(std::system(("truncate -s 32M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1").c_str()), 0);
    loop_ = shell_output("losetup -f --show '" + image + "'");
    if (loop_.empty()) GTEST_SKIP() << "no loop device could be had for an exFAT image";
    if (std::system(("mount.exfat-fuse -o quiet '" + loop_ + "' '" + mount_ + "' >/dev/null 2>&1").c_str()) != 0) {
      std::system(("losetup -d '" + loop_ + "'").c_str());
      loop_.clear();
      GTEST_SKIP() << "mount.exfat-fuse could not mount an exFAT image here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      EXPECT_EQ(std::system(("umount '" + mount_ + "'").c_str()), 0);
    }
    if (!loop_.empty()) std::system(("losetup -d '" + loop_ + "'").c_str());
  }

  TempDir scratch_;       // the image and the mount point
  std::string mount_;     // the mounted folder
  std::string loop_;      // the loop device of the image, empty when none
  bool mounted_ = false;  // the image is mounted
};

// Writes `dictionary_text` as the folder's dictionary and runs the program there with `args`.
test_support::RunResult run_in(const std::string& folder, const std::string& dictionary_text,
                               std::vector<std::string> args) {
  write_file(folder + "/halvok-kx.txt", dictionary_text);
  test_support::RunOptions options;
  options.args = std::move(args);
  return run_program(folder, options);
}

// The site of the keys 40000 and ABCDE, then the dictionary with ABCDE spelled abcde.
const std::string& upper_dictionary() {
  static const std::string text = dictionary([](int k) { return (k <= 100 ? "40000" : "ABCDE") + std::string(" x"); });
  return text;
}
const std::string& lower_dictionary() {
  static const std::string text = dictionary([](int k) { return (k <= 100 ? "40000" : "abcde") + std::string(" x"); });
  return text;
}

const std::string kNotDecimal =
    "note: 1 key is not a decimal code with optional blanks around it; its page and index link are written all the "
    "same: key \"abcde\" on line 102\n";

}  // namespace

// On exFAT the page of abcde is the file ABCDE.htm, and the folder lists it so: a name that
// differs from a key's page only in letter case, where the folder may take the two for one file,
// is never stale. The check, which renames nothing, lists ABCDE.htm and tells it renamed, never
// stale; the run renames it to the key's spelling before it opens it, and removes nothing.
TEST_F(ExfatFolder, APageOfAKeyRespelledInLetterCaseIsNeverStale) {
  auto result = run_in(mount_, upper_dictionary(), {});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(test_support::list_folder(mount_),
            (std::vector<std::string>{"40000.htm", "ABCDE.htm", "cindex.html", "filename.txt", "halvok-kx.txt"}));
  result = run_in(mount_, lower_dictionary(), {"--check", "--prune"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "rename abcde.htm\nwrite  cindex.html\nwrite  filename.txt\n3 of 4 files would change\n");
  result = run_in(mount_, lower_dictionary(), {"--prune"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, kNotDecimal + kNoReadMe);
  EXPECT_EQ(test_support::list_folder(mount_),
            (std::vector<std::string>{"40000.htm", "abcde.htm", "cindex.html", "filename.txt", "halvok-kx.txt"}));
  EXPECT_NE(read_file(mount_ + "/abcde.htm").find("&#abcde;"), std::string::npos);
}

// Where the folder tells letter case apart (the temporary folder's own file system), ABCDE.htm is
// another file than abcde.htm, and a stale page indeed.
TEST(StalePages, APageOfAKeyRespelledInLetterCaseIsStaleWhereTheFolderTellsCaseApart) {
  TempDir folder;
  auto result = run_in(folder.path, upper_dictionary(), {});
  ASSERT_EQ(result.status, 0) << result.err;
  result = run_in(folder.path, lower_dictionary(), {"--check", "--prune"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out,
            "create abcde.htm\nwrite  cindex.html\nwrite  filename.txt\nstale  ABCDE.htm\n4 of 5 files would change\n");
  result = run_in(folder.path, lower_dictionary(), {"--prune"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, kNotDecimal + "removed ABCDE.htm\n" + kNoReadMe);
  EXPECT_EQ(test_support::list_folder(folder.path),
            (std::vector<std::string>{"40000.htm", "abcde.htm", "cindex.html", "filename.txt", "halvok-kx.txt"}));
}

TEST(StalePages, ARemovalTheSystemRefusesEndsTheRunNamingThePageAndItsReason) {
  std::vector<std::string> without_capabilities;
  if (::geteuid() == 0) {
    if (std::system("setpriv --bounding-set=-all --inh-caps=-all true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "running as root without setpriv";
    }
    without_capabilities = {"setpriv", "--bounding-set=-all", "--inh-caps=-all"};
  }
  struct Case {
    const char* what;                                      // why the system refuses
    std::function<bool(const TempDir& folder)> refuse;     // makes it refuse; false when it cannot here
    std::function<void(const TempDir& folder)> undo;       // lifts it again
    std::vector<std::string> prefix;                       // the words before the program
    std::string reason;                                    // the system's reason
  };
  const std::vector<Case> cases = {
      {"a folder without write permission",
       [](const TempDir& folder) { return ::chmod(folder.path.c_str(), 0555) == 0; },
       [](const TempDir& folder) { ::chmod(folder.path.c_str(), 0755); }, without_capabilities, "Permission denied"},
      {"an immutable page (chattr +i)",
       [](const TempDir& folder) {
         return std::system(("chattr +i '" + folder.file("40002.htm") + "' 2>/dev/null").c_str()) == 0;
       },
       [](const TempDir& folder) { std::system(("chattr -i '" + folder.file("40002.htm") + "'").c_str()); }, {},
       "Operation not permitted"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, later_dictionary()).status, 0) << c.what;
    write_file(folder.file("40002.htm"), stale_page("40002"));
    if (!c.refuse(folder)) {
      std::cout << "[  SKIPPED ] " << c.what << ": the file system does not allow it here\n";
      continue;
    }
    auto result = run_with_args(folder, {"--prune"}, c.prefix);
    c.undo(folder);
    EXPECT_EQ(result.status, kFailure) << c.what;
    EXPECT_EQ(result.out, expected_console()) << c.what;
    EXPECT_EQ(result.err, "prune: cannot remove 40002.htm: " + c.reason +
                              "\napparent state: every file of the site complete; stale pages removed before: 0; "
                              "this one and the others are left whole\n")
        << c.what;
    EXPECT_EQ(read_file(folder.file("40002.htm")), stale_page("40002")) << c.what;
    expect_site(folder, expected_site(later_dictionary()));
  }
}

// A file of the folder that is the run's standard output or standard error, appended to by the
// shell. A stale page that is standard error still proves a page as the look comes (nothing went
// to it yet), and stays all the same, holding its bytes and then what the run wrote to it; as
// standard output it ends in the console's lines by then. The dictionary is refused before the
// run reads it, and neither it nor that stream takes a byte. The other files stay as they were.
TEST(StandardStreams, AFileOfTheFolderThatIsAStreamIsNeitherRemovedNorWrittenInto) {
  const std::string page = stale_page("40002");
  const std::string& text = later_dictionary();
  struct Case {
    const char* what;
    std::string redirection;  // what the shell gives the program
    std::vector<std::string> args;
    std::string file;         // the file that is the stream
    int status;               // the exit status
    std::string file_after;   // that file's bytes after the run
    std::string out;          // standard output, when it is the test's pipe
    std::string err;          // standard error, when it is the test's pipe
  };
  const std::vector<Case> cases = {
      {"a stale page as standard output, with --prune", ">>40002.htm", {"--prune"}, "40002.htm", 0,
       page + expected_console(), "", kNoReadMe},
      {"a stale page as standard error, with --prune", "2>>40002.htm", {"--prune"}, "40002.htm", 0, page + kNoReadMe,
       expected_console(), ""},
      {"the dictionary as standard output", ">>halvok-kx.txt", {}, "halvok-kx.txt", kFailure, text, "",
       "open: the same file as standard output\n"
       "apparent state: unit 1 named halvok-kx.txt\n"
       "lately neither read nor written: the unit was not connected\n"},
      {"the dictionary as standard error", "2>>halvok-kx.txt", {}, "halvok-kx.txt", kFailure, text, "", ""},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, text).status, 0) << c.what;
    write_file(folder.file("40002.htm"), page);
    std::map<std::string, std::string> others = what_is_there(folder);
    others.erase(c.file);
    struct stat before {};
    ASSERT_EQ(::stat(folder.file(c.file).c_str(), &before), 0) << c.what;
    test_support::RunOptions options;
    options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" " + c.redirection};
    options.args = c.args;
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    // Whole console outputs and files are compared without printing them: their sizes and their
    // last bytes say enough.
    auto tail = [](const std::string& bytes) { return bytes.substr(bytes.size() > 200 ? bytes.size() - 200 : 0); };
    EXPECT_TRUE(result.out == c.out) << c.what << ": standard output holds " << result.out.size() << " bytes, not "
                                     << c.out.size() << ", ending in \"" << tail(result.out) << "\"";
    EXPECT_EQ(result.err, c.err) << c.what;
    struct stat after {};
    if (::stat(folder.file(c.file).c_str(), &after) != 0) {
      ADD_FAILURE() << c.what << ": " << c.file << " is gone";
      continue;
    }
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    const std::string bytes = read_file(folder.file(c.file));
    EXPECT_TRUE(bytes == c.file_after) << c.what << ": " << c.file << " holds " << bytes.size() << " bytes, not "
                                       << c.file_after.size() << ", ending in \"" << tail(bytes) << "\"";
    std::map<std::string, std::string> now = what_is_there(folder);
    now.erase(c.file);
    EXPECT_EQ(now, others) << c.what;
  }
}

// ---- a check: which files a run would change, writing nothing ----

// A check over a site an earlier run left, changed by each row: standard output holds one line a
// file a run would change and the summary, the status says whether any would, and every file of
// the folder keeps its bytes and its times; a missing file is not created.
TEST(Check, TellsWhatARunWouldChangeAndWritesNothing) {
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "20000" : "20001") + std::string(" x"); });
  const std::string changed_text =
      dictionary([](int k) { return (k < 9 ? "20000" : "20001") + std::string(k == 3 ? " y" : " x"); });
  auto append = [](const char* name, std::string bytes) {
    return [=](const TempDir& folder) { write_file(folder.file(name), read_file(folder.file(name)) + bytes); };
  };
  auto shorten = [](const char* name) {
    return [=](const TempDir& folder) {
      const std::string content = read_file(folder.file(name));
      write_file(folder.file(name), content.substr(0, content.size() - 1));
    };
  };
  auto remove = [](const char* name) { return [=](const TempDir& folder) { ::unlink(folder.file(name).c_str()); }; };
  auto keep = [](const TempDir&) {};
  struct Case {
    const char* what;
    std::string dictionary;                            // the dictionary the check reads
    std::function<void(const TempDir&)> arrange;       // what changed in the folder since the run
    int status;                                        // the check's status
    std::string out;                                   // its whole standard output
  };
  const std::vector<Case> cases = {
      {"up to date", dictionary_text, keep, 0, "up to date\n"},
      {"one entry changed", changed_text, keep, 1, "write  20000.htm\n1 of 4 files would change\n"},
      {"a page missing", dictionary_text, remove("20001.htm"), 1, "create 20001.htm\n1 of 4 files would change\n"},
      {"a page longer", dictionary_text, append("20000.htm", "more\n"), 1, "cut    20000.htm\n1 of 4 files would change\n"},
      {"a page shorter", dictionary_text, shorten("20001.htm"), 1, "write  20001.htm\n1 of 4 files would change\n"},
      {"the index changed", dictionary_text, append("cindex.html", "x"), 1, "cut    cindex.html\n1 of 4 files would change\n"},
      {"the scratch file changed", dictionary_text, [](const TempDir& f) { write_file(f.file("filename.txt"), "20000.htm\n"); },
       1, "write  filename.txt\n1 of 4 files would change\n"},
      {"the scratch file missing", dictionary_text, remove("filename.txt"), 1,
       "create filename.txt\n1 of 4 files would change\n"},
      {"nothing there but the dictionary", dictionary_text,
       [](const TempDir& f) {
         for (const char* name : {"20000.htm", "20001.htm", "cindex.html", "filename.txt"}) ::unlink(f.file(name).c_str());
       },
       1, "create 20000.htm\ncreate 20001.htm\ncreate cindex.html\ncreate filename.txt\n4 of 4 files would change\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, dictionary_text).status, 0) << c.what;
    write_file(folder.file("halvok-kx.txt"), c.dictionary);
    c.arrange(folder);
    age_every_file(folder);
    std::map<std::string, std::string> before;
    for (const std::string& name : test_support::list_folder(folder.path)) before[name] = read_file(folder.file(name));
    test_support::RunOptions options;
    options.args = {"--check"};
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, kNoReadMe) << c.what;  // on standard error: the answer and the status stay
    EXPECT_EQ(test_support::list_folder(folder.path).size(), before.size()) << c.what << ": a file was made";
    for (const auto& [name, content] : before) {
      EXPECT_EQ(read_file(folder.file(name)), content) << c.what << ": " << name;
      EXPECT_TRUE(aged(folder, name)) << c.what << ": " << name << " was written";
    }
  }
}

// Every refusal of a run holds for a check, with the same diagnostic and status; a bad
// dictionary as well; a missing one is not created.
TEST(Check, RefusesWhatARunRefusesAndCreatesNoDictionary) {
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); });
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> arrange;  // the folder, after a complete run
    std::string first_line;                       // the diagnostic's first line
  };
  const std::vector<Case> cases = {
      {"the scratch file a link to the index",
       [](const TempDir& f) {
         ::unlink(f.file("filename.txt").c_str());
         ASSERT_EQ(::symlink("cindex.html", f.file("filename.txt").c_str()), 0);
       },
       "open: the file system takes this name for another that this run wrote: one file for both"},
      {"a FIFO under a page",
       [](const TempDir& f) {
         ::unlink(f.file("bbbbb.htm").c_str());
         ASSERT_EQ(::mkfifo(f.file("bbbbb.htm").c_str(), 0644), 0);
       },
       "open: not a regular file (a FIFO)"},
      {"two keys that differ only in case",
       [](const TempDir& f) {
         write_file(f.file("halvok-kx.txt"),
                    dictionary([](int k) { return (k < 9 ? "aaaaa" : k < 20 ? "bbbbb" : "AAAAA") + std::string(" x"); }));
       },
       "open: the page name differs from another page's only in letter case, which Windows, macOS and FAT ignore: one "
       "file for both"},
      {"a short dictionary",
       [](const TempDir& f) {
         const std::string text = read_file(f.file("halvok-kx.txt"));
         write_file(f.file("halvok-kx.txt"), text.substr(0, text.size() / 2));
       },
       "fmt: end of file"},
      {"no dictionary", [](const TempDir& f) { ::unlink(f.file("halvok-kx.txt").c_str()); }, "fmt: end of file"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, dictionary_text).status, 0) << c.what;
    c.arrange(folder);
    age_every_file(folder);
    std::map<std::string, std::string> before;
    for (const std::string& name : test_support::list_folder(folder.path)) {
      struct stat st;
      if (::lstat(folder.file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) before[name] = read_file(folder.file(name));
    }
    test_support::RunOptions options;
    options.args = {"--check"};
    options.timeout_seconds = 30;
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, kFailure) << c.what << ": " << result.err;
    const std::vector<std::string> lines = split_lines(result.err);
    EXPECT_EQ(lines.empty() ? std::string() : lines.front(), c.first_line) << c.what << ": " << result.err;
    for (const auto& [name, content] : before) {
      EXPECT_EQ(read_file(folder.file(name)), content) << c.what << ": " << name;
      EXPECT_TRUE(aged(folder, name)) << c.what << ": " << name << " was written";
    }
    if (std::string(c.what) == "no dictionary") {
      EXPECT_FALSE(exists(folder.file("halvok-kx.txt")));
      EXPECT_NE(result.err.find("halvok-kx.txt does not exist\n"), std::string::npos) << result.err;
    }
  }
}

// A check needs no write access where nothing must change: over a read-only mount an up-to-date
// site is up to date; a change there is one a run could not make, which ends the check as that
// run ends (status 2, the run's diagnostic: below).
TEST(Check, WorksOverAReadOnlyMount) {
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs root and unshare -m";
  const std::string dictionary_text = dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(" x"); });
  TempDir folder;
  ASSERT_EQ(run_on(folder, dictionary_text).status, 0);
  for (const auto& [text, out, status] :
       {std::tuple{dictionary_text, std::string("up to date\n"), 0},
        std::tuple{dictionary([](int k) { return (k < 9 ? "aaaaa" : "bbbbb") + std::string(k == 12 ? " y" : " x"); }),
                   std::string(), kFailure}}) {
    write_file(folder.file("halvok-kx.txt"), text);
    test_support::RunOptions options;
    options.prefix = {"unshare", "-m", "sh", "-c",
                      "mount --bind \"$PWD\" \"$PWD\" && mount -o remount,ro,bind \"$PWD\" \"$PWD\" && cd \"$PWD\" && "
                      "exec \"$0\" --check"};
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, status) << result.err;
    EXPECT_EQ(result.out, out);
  }
}

// --quiet (or -q) leaves standard output empty and changes nothing else: the same site, the
// same notes, the lines of --prune and the diagnostics on standard error, the same status.
TEST(Quiet, WritesNothingOnStandardOutputAndTheSameSiteNotesAndStatus) {
  const std::string short_dictionary = kTestHeader + "\n40000 x\n";
  struct Case {
    const char* what;               // the case
    std::vector<std::string> args;  // the run's arguments
    bool stale;                     // a stale page 40002.htm lies in the folder
    std::string text;               // the dictionary
    int status;                     // the status
    std::string err;                // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"--quiet", {"--quiet"}, false, later_dictionary(), 0, kNoReadMe},
      {"-q beside a stale page", {"-q"}, true, later_dictionary(), 0, kOneStale + kNoReadMe},
      {"-q --prune beside a stale page", {"-q", "--prune"}, true, later_dictionary(), 0,
       "removed 40002.htm\n" + kNoReadMe},
      {"--quiet on a short dictionary", {"--quiet"}, false, short_dictionary, kFailure,
       "fmt: end of file\napparent state: unit 1 named halvok-kx.txt\n"
       "line 3 is missing or cut short; entry lines found: 1\n"
       "halvok-kx.txt must hold a header line and 26404 entry lines\n"
       "to convert fewer entry lines, repeat the last one until the file has 26405 lines: the copies join its page "
       "and no page is added (README: Fewer entry lines)\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    write_file(folder.file("halvok-kx.txt"), c.text);
    if (c.stale) write_file(folder.file("40002.htm"), stale_page("40002"));
    const auto result = run_with_args(folder, c.args);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    if (c.status == 0) expect_site(folder, expected_site(c.text));
  }
}

// Where the system would refuse a run the change a check finds (a read-only file, a folder that
// may not be written, a read-only mount, a stale page that may not be removed), the check ends as
// that run ends: status 2 and the run's own diagnostic, never 1; and it writes nothing.
TEST(Check, AChangeARunCouldNotMakeEndsTheCheckAsThatRunEnds) {
  std::vector<std::string> without_capabilities;
  if (::geteuid() == 0) {
    // Root passes every permission check; without its capabilities the modes hold for it too.
    if (std::system("setpriv --bounding-set=-all --inh-caps=-all true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "running as root without setpriv";
    }
    without_capabilities = {"setpriv", "--bounding-set=-all", "--inh-caps=-all"};
  }
  const bool can_mount = ::geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0;
  const std::vector<std::string> read_only_mount = {
      "unshare", "-m", "sh", "-c",
      "mount --bind \"$PWD\" \"$PWD\" && mount -o remount,ro,bind \"$PWD\" \"$PWD\" && cd \"$PWD\" && "
      "exec \"$0\" \"$@\""};
  const std::string old_text = dictionary([](int k) { return (k < 9 ? "20000" : "20001") + std::string(" x"); });
  const std::string changed_text =
      dictionary([](int k) { return (k < 9 ? "20000" : "20001") + std::string(k == 12 ? " y" : " x"); });
  const std::string new_key_text =
      dictionary([](int k) { return (k < 9 ? "20000" : k < 20 ? "20001" : "20002") + std::string(" x"); });
  auto read_only = [](const char* name) {
    return [=](const TempDir& f) { ASSERT_EQ(::chmod(f.file(name).c_str(), 0444), 0); };
  };
  auto folder_read_only = [](const TempDir& f) { ASSERT_EQ(::chmod(f.path.c_str(), 0555), 0); };
  struct Case {
    const char* what;                              // the case
    std::string dictionary;                        // the dictionary both read
    std::function<void(const TempDir&)> arrange;   // the folder, after a complete run of old_text
    bool on_read_only_mount;                       // both run over a read-only bind mount of the folder
    bool prune;                                    // both run with --prune
    std::string diagnostic;                        // the whole of standard error, both times
  };
  const std::vector<Case> cases = {
      {"a read-only page that must change", changed_text, read_only("20001.htm"), false, false,
       "list output start: can't write file\n"
       "apparent state: unit 3 named 20001.htm\n"
       "layout of the formatted line: \"<br>\", field(194)\n"
       "lately writing: line 6 of the file was being written\n"
       "20001.htm could be opened only for reading: Permission denied\n"},
      {"a read-only index that must change", new_key_text, read_only("cindex.html"), false, false,
       "list output start: can't write file\n"
       "apparent state: unit 24 named cindex.html\n"
       "layout of the formatted line: \"<a href=\"\", \"20002\", \".htm\">&#\", \"20002\", \";</a> \"\n"
       "lately writing: line 4 of the file was being written\n"
       "cindex.html could be opened only for reading: Permission denied\n"},
      {"a read-only scratch file that must change", old_text,
       [](const TempDir& f) {
         write_file(f.file("filename.txt"), "20000.htm\n");
         ASSERT_EQ(::chmod(f.file("filename.txt").c_str(), 0444), 0);
       },
       false, false,
       "close: can't write file\n"
       "apparent state: unit 9 named filename.txt\n"
       "filename.txt could be opened only for reading: Permission denied\n"},
      {"a page to create in a folder that may not be written", old_text,
       [&](const TempDir& f) {
         ::unlink(f.file("20001.htm").c_str());
         folder_read_only(f);
       },
       false, false,
       "open: Permission denied\n"
       "apparent state: unit 3 named 20001.htm\n"
       "lately neither read nor written: the unit was not connected\n"},
      {"a change on a read-only mount", changed_text, [](const TempDir&) {}, true, false,
       "list output start: can't write file\n"
       "apparent state: unit 3 named 20001.htm\n"
       "layout of the formatted line: \"<br>\", field(194)\n"
       "lately writing: line 6 of the file was being written\n"
       "20001.htm could be opened only for reading: Read-only file system\n"},
      {"with --prune, a stale page in a folder that may not be written", old_text,
       [&](const TempDir& f) {
         write_file(f.file("40002.htm"), stale_page("40002"));
         folder_read_only(f);
       },
       false, true,
       "prune: cannot remove 40002.htm: Permission denied\n"
       "apparent state: every file of the site complete; stale pages removed before: 0; this one and the others are "
       "left whole\n"},
  };
  for (const Case& c : cases) {
    if (c.on_read_only_mount && !can_mount) {
      std::cout << "skipped \"" << c.what << "\": needs root and unshare -m\n";
      continue;
    }
    TempDir folder;
    ASSERT_EQ(run_on(folder, old_text).status, 0) << c.what;
    write_file(folder.file("halvok-kx.txt"), c.dictionary);
    c.arrange(folder);
    age_every_file(folder);
    const std::map<std::string, std::string> before = folder_content(folder.path);
    test_support::RunOptions options;
    options.prefix = c.on_read_only_mount ? read_only_mount : without_capabilities;
    options.args = {"--check"};
    if (c.prune) options.args.push_back("--prune");
    const auto check = run_program(folder.path, options);
    EXPECT_EQ(check.status, kFailure) << c.what << ": " << check.out << check.err;
    EXPECT_EQ(check.err, c.diagnostic) << c.what;
    EXPECT_EQ(check.out.find("would change"), std::string::npos) << c.what << ": " << check.out;
    EXPECT_EQ(folder_content(folder.path), before) << c.what;
    for (const auto& [name, content] : before) EXPECT_TRUE(aged(folder, name)) << c.what << ": " << name << " was written";
    // The run the check foretold ends so.
    options.args.erase(options.args.begin());
    const auto run = run_program(folder.path, options);
    EXPECT_EQ(run.status, kFailure) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, check.err) << c.what;
    ::chmod(folder.path.c_str(), 0755);
  }
}

// A stale page is told by a check; it counts as a change only with --prune, and is never removed.
// Without --prune the summary says how many stale pages a run keeps, and that --prune would
// remove them.
TEST(Check, TellsAStalePageCountingItOnlyWithPrune) {
  struct Case {
    const char* what;               // the case
    std::vector<std::string> stale;  // the stale pages put in the folder
    bool changed;                    // the index is changed too, so that a run would write it
    std::vector<std::string> args;   // the check's arguments
    int status;                      // its status
    std::string out;                 // its standard output
  };
  const std::vector<Case> cases = {
      {"no stale page", {}, false, {"--check"}, 0, "up to date\n"},
      {"no stale page, with --prune", {}, false, {"--check", "--prune"}, 0, "up to date\n"},
      {"one stale page", {"40002"}, false, {"--check"}, 0,
       "stale  40002.htm\nup to date; 1 stale page is kept (--prune would remove it)\n"},
      {"one stale page, with --prune", {"40002"}, false, {"--check", "--prune"}, 1,
       "stale  40002.htm\n1 of 5 files would change\n"},
      {"two stale pages", {"40002", "40003"}, false, {"--check"}, 0,
       "stale  40002.htm\nstale  40003.htm\nup to date; 2 stale pages are kept (--prune would remove them)\n"},
      {"two stale pages and a changed index", {"40002", "40003"}, true, {"--check"}, 1,
       "write  cindex.html\nstale  40002.htm\nstale  40003.htm\n"
       "1 of 4 files would change; 2 stale pages are kept (--prune would remove them)\n"},
      {"no stale page and a changed index", {}, true, {"--check"}, 1, "write  cindex.html\n1 of 4 files would change\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, later_dictionary()).status, 0) << c.what;
    for (const std::string& key : c.stale) write_file(folder.file(key + ".htm"), stale_page(key));
    if (c.changed) write_file(folder.file("cindex.html"), "an index of another run\n");
    test_support::RunOptions options;
    options.args = c.args;
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    // The stale pages come in the folder's order; the summary comes last.
    std::vector<std::string> lines = split_lines(result.out);
    std::vector<std::string> expected = split_lines(c.out);
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back(), expected.back()) << c.what;
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected) << c.what;
    for (const std::string& key : c.stale) EXPECT_EQ(read_file(folder.file(key + ".htm")), stale_page(key)) << c.what;
  }
}

// A quiet check (--check with --quiet or -q) answers by its status alone: nothing on standard
// output, neither a file's line nor the summary, so that standard output may even be a full
// device; 0 up to date, 1 when a run would change a file, 2 on trouble, the same diagnostics and
// notes on standard error as a check's, and every file left as it was.
TEST(Check, AQuietCheckAnswersByItsStatusAloneAndWritesNothingOnStandardOutput) {
  const std::string changed_text =
      dictionary([](int k) { return (k <= 100 ? "40000" : "40001") + std::string(k == 7 ? " y" : " x"); });
  const std::string short_dictionary = kTestHeader + "\n40000 x\n";
  struct Case {
    const char* what;                              // the case
    std::function<void(const TempDir&)> arrange;  // what changed in the folder since a complete run
    std::vector<std::string> args;                 // the check's arguments
    int status;                                    // its status
    std::string err;                               // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"up to date", [](const TempDir&) {}, {"--check", "--quiet"}, 0, kNoReadMe},
      {"up to date, -q first", [](const TempDir&) {}, {"-q", "--check"}, 0, kNoReadMe},
      {"an entry changed", [&](const TempDir& f) { write_file(f.file("halvok-kx.txt"), changed_text); },
       {"--check", "-q"}, 1, kNoReadMe},
      {"a page missing", [](const TempDir& f) { ::unlink(f.file("40001.htm").c_str()); }, {"--quiet", "--check"}, 1,
       kNoReadMe},
      {"the scratch file changed", [](const TempDir& f) { write_file(f.file("filename.txt"), "40000.htm\n"); },
       {"--check", "--quiet"}, 1, kNoReadMe},
      {"a stale page kept", [](const TempDir& f) { write_file(f.file("40002.htm"), stale_page("40002")); },
       {"--check", "--quiet"}, 0, kNoReadMe},
      {"a stale page, with --prune", [](const TempDir& f) { write_file(f.file("40002.htm"), stale_page("40002")); },
       {"--check", "--quiet", "--prune"}, 1, kNoReadMe},
      {"a short dictionary", [&](const TempDir& f) { write_file(f.file("halvok-kx.txt"), short_dictionary); },
       {"--check", "--quiet"}, kFailure,
       "fmt: end of file\napparent state: unit 1 named halvok-kx.txt\n"
       "line 3 is missing or cut short; entry lines found: 1\n"
       "halvok-kx.txt must hold a header line and 26404 entry lines\n"
       "to convert fewer entry lines, repeat the last one until the file has 26405 lines: the copies join its page "
       "and no page is added (README: Fewer entry lines)\n"},
  };
  for (const Case& c : cases) {
    for (const char* out : {"", "/dev/full"}) {
      const std::string what = std::string(c.what) + (*out == '\0' ? "" : ", standard output /dev/full");
      TempDir folder;
      ASSERT_EQ(run_on(folder, later_dictionary()).status, 0) << what;
      c.arrange(folder);
      const std::map<std::string, std::string> before = what_is_there(folder);
      test_support::RunOptions options;
      options.args = c.args;
      options.stdout_path = out;
      const auto result = run_program(folder.path, options);
      EXPECT_EQ(result.status, c.status) << what << ": " << result.err;
      EXPECT_EQ(result.out, "") << what;
      EXPECT_EQ(result.err, c.err) << what;
      EXPECT_EQ(what_is_there(folder), before) << what;
    }
  }
}

// A stale page that is the check's standard output or standard error (the shell appends to it)
// is neither told nor counted with --prune: the check's lines go after its bytes, and a run would
// not remove it. Nothing has been written to either stream when the check looks at the folder, so
// the page is a stale page's bytes still: only its identity keeps it.
TEST(Check, WithPruneNeverCountsAStalePageThatIsAStandardStream) {
  const std::string page = stale_page("40002");
  struct Case {
    const char* what;
    std::string redirection;  // what the shell gives the check
    std::string file_after;   // the page's bytes after the check
    std::string out;          // standard output, when it is the test's pipe
    std::string err;          // standard error, when it is the test's pipe
  };
  const std::vector<Case> cases = {
      {"standard output", ">>40002.htm", page + "up to date\n", "", kNoReadMe},
      {"standard error", "2>>40002.htm", page + kNoReadMe, "up to date\n", ""},
  };
  for (const Case& c : cases) {
    TempDir folder;
    ASSERT_EQ(run_on(folder, later_dictionary()).status, 0) << c.what;
    write_file(folder.file("40002.htm"), page);
    test_support::RunOptions options;
    options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" " + c.redirection};
    options.args = {"--check", "--prune"};
    const auto result = run_program(folder.path, options);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    EXPECT_EQ(read_file(folder.file("40002.htm")), c.file_after) << c.what;
  }
}

// An interrupted check is trouble, status 2: status 1 always means a run would change a file.
TEST(Check, AnInterruptedCheckEndsWithStatusTwo) {
  TempDir folder;
  ASSERT_EQ(run_on(folder, later_dictionary()).status, 0);
  test_support::RunOptions options;
  options.args = {"--check"};
  // The signal comes as the check takes its folder's hold, once the program caught its signals (a
  // sanitizer build opens files of its own before main, but takes no lock).
  const char* given = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = "ASAN_OPTIONS=" + std::string(given != nullptr ? given : "") + ":detect_leaks=0";
  options.prefix = {"env", sanitizer, "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=flock",
                    "-e", "inject=flock:signal=SIGINT:when=1"};
  const auto result = run_program(folder.path, options);
  EXPECT_EQ(result.status, kFailure) << result.err;
  EXPECT_EQ(result.err, "Interrupt\n");
}

// A check with --prune in a folder it may not list cannot know the stale pages a run would
// remove: it ends as such a run does, status 2, never "up to date".
TEST(Check, WithPruneInAFolderThatCannotBeListedEndsAsARunWould) {
  const std::vector<std::string> unprivileged = as_other_user();
  if (unprivileged.empty()) GTEST_SKIP() << "needs root to run as another user";
  TempDir folder;
  ASSERT_EQ(run_on(folder, later_dictionary()).status, 0);
  for (const std::string& name : test_support::list_folder(folder.path)) {
    ASSERT_EQ(::chown(folder.file(name).c_str(), kOtherUser, kOtherUser), 0);
  }
  ASSERT_EQ(::chown(folder.path.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(folder.path.c_str(), 0333), 0);
  test_support::RunOptions options;
  options.prefix = unprivileged;
  options.args = {"--check", "--prune"};
  const auto result = run_program(folder.path, options);
  ::chmod(folder.path.c_str(), 0700);
  EXPECT_EQ(result.status, kFailure) << result.out << result.err;
  const std::vector<std::string> lines = split_lines(result.err);
  EXPECT_EQ(lines.empty() ? std::string() : lines.front(), "prune: cannot list the folder: Permission denied")
      << result.err;
}

// ---- the interrupt notice on a terminal ----

// How the run on a terminal is stopped.
enum class Stop {
  kKillOnceStalled,   // the terminal is read no more until the program waits in a write to it; then kill -INT
  kTypeAfterProgress, // the terminal is read as it comes; Ctrl-C is typed once 100 progress lines are there
};

// What a run on a pseudo-terminal left.
struct TerminalRun {
  int status;          // exit status, -1 when a signal ended it
  std::string screen;  // the bytes the terminal got, its carriage returns left out
  std::string err;     // standard error, when it went to a pipe
};

// Runs the program in `folder` with standard output, and standard error unless `error_to_pipe`,
// on a new pseudo-terminal whose controlling process it is, and stops it as `stop` says.
TerminalRun run_on_terminal(const std::string& folder, Stop stop, bool error_to_pipe) {
  TerminalRun run = {-1, {}, {}};
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return run;
  }
  const std::string slave = ::ptsname(master);
  int err_pipe[2] = {-1, -1};
  if (error_to_pipe && ::pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  const std::string program = test_support::program_path();
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);  // the session's controlling terminal
    const int in = ::open("/dev/null", O_RDONLY);
    if (terminal < 0 || in < 0 || ::chdir(folder.c_str()) != 0) _exit(126);
    ::ioctl(terminal, TIOCSCTTY, 0);
    ::dup2(in, 0);
    ::dup2(terminal, 1);
    ::dup2(error_to_pipe ? err_pipe[1] : terminal, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (error_to_pipe) ::close(err_pipe[1]);
  auto stalled = [child] {
    const std::string stat = read_file("/proc/" + std::to_string(child) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
  };
  bool stopped = false;
  bool master_open = true;
  const time_t deadline = ::time(nullptr) + 60;
  while (master_open || err_pipe[0] >= 0) {
    if (::time(nullptr) > deadline) {
      ADD_FAILURE() << "the run did not end within 60 s";
      ::kill(child, SIGKILL);
      break;
    }
    if (!stopped && stop == Stop::kKillOnceStalled && stalled()) {
      ::kill(child, SIGINT);
      stopped = true;
    }
    if (!stopped && stop == Stop::kTypeAfterProgress) {
      std::size_t lines = 0;
      for (std::size_t at = 0; (at = run.screen.find("Entries left", at)) != std::string::npos; ++at) ++lines;
      if (lines >= 100) {
        write_all(master, "\x03");
        stopped = true;
      }
    }
    const bool reading = stopped || stop == Stop::kTypeAfterProgress;
    struct pollfd fds[2] = {{reading && master_open ? master : -1, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    if (::poll(fds, 2, 10) < 0) continue;
    char chunk[65536];
    if (fds[0].revents != 0) {
      const ssize_t r = ::read(master, chunk, sizeof chunk);
      if (r > 0) {
        run.screen.append(chunk, static_cast<std::size_t>(r));
      } else {
        master_open = false;  // every end of the terminal's other side is closed: EIO
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t r = ::read(err_pipe[0], chunk, sizeof chunk);
      if (r > 0) {
        run.err.append(chunk, static_cast<std::size_t>(r));
      } else {
        ::close(err_pipe[0]);
        err_pipe[0] = -1;
      }
    }
  }
  if (err_pipe[0] >= 0) ::close(err_pipe[0]);
  run.status = wait_for(child);
  ::close(master);
  std::erase(run.screen, '\r');
  EXPECT_TRUE(stopped) << "the run was never stopped";
  return run;
}

// An interrupt on a terminal: the notice begins at the start of a line, after one line end
// exactly when the terminal's last line was unfinished: a progress line it took only part of
// (stalled, it takes what fits), or the line where it echoed a typed Ctrl-C. With standard error
// on a pipe, the notice is the bytes it is anywhere else.
TEST(TerminalInterrupt, TheNoticeBeginsALineOfItsOwn) {
  struct Row {
    const char* what;    // the run and its stop
    Stop stop;           // how it is stopped
    bool error_to_pipe;  // standard error goes to a pipe, not to the terminal
    std::string echo;    // what the terminal shows of the key after the program's output
    std::string notice;  // the notice the terminal shows last, on a line of its own
    std::string err;     // what the pipe on standard error gets
  };
  const std::vector<Row> rows = {
      {"kill -INT while the program waits for the stalled terminal", Stop::kKillOnceStalled, false, "", "Interrupt\n", ""},
      {"Ctrl-C typed at the terminal", Stop::kTypeAfterProgress, false, "^C", "Interrupt\n", ""},
      {"kill -INT while the program waits for the stalled terminal, standard error on a pipe", Stop::kKillOnceStalled,
       true, "", "", "Interrupt\n"},
  };
  const std::string console = expected_console();
  TempDir folder;
  write_file(folder.file("halvok-kx.txt"), test_support::sample_dictionary());
  for (const Row& row : rows) {
    const TerminalRun run = run_on_terminal(folder.path, row.stop, row.error_to_pipe);
    const std::string tail = run.screen.substr(run.screen.size() - std::min<std::size_t>(120, run.screen.size()));
    EXPECT_EQ(run.status, 1) << row.what;
    EXPECT_EQ(run.err, row.err) << row.what;
    // What the terminal shows is the console's start, cut anywhere; then the echo; then the notice.
    std::string shown = run.screen;
    if (!shown.ends_with((row.notice.empty() ? "" : "\n") + row.notice)) {
      ADD_FAILURE() << row.what << ": the notice does not begin a line: ..." << tail;
      continue;
    }
    shown.resize(shown.size() - (row.notice.empty() ? 0 : 1 + row.notice.size()));
    if (!shown.ends_with(row.echo)) {
      ADD_FAILURE() << row.what << ": no echo before the notice: ..." << tail;
      continue;
    }
    shown.resize(shown.size() - row.echo.size());
    // The notice's own line end, or the console's last: never both.
    if (!row.notice.empty() && row.echo.empty()) {
      EXPECT_FALSE(shown.ends_with("\n")) << row.what << ": ..." << tail;
    }
    EXPECT_TRUE(console.starts_with(shown)) << row.what << ": ..." << tail;
    EXPECT_GT(shown.size(), kReadLine.size() + 1) << row.what << ": no progress line shown";
  }
}

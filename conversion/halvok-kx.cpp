#include "conversion/halvok-kx.hpp"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/case_fold.hpp"
#include "conversion/encoding.hpp"
#include "conversion/halvok-kx-lines.hpp"
#include "conversion/key_hash.hpp"
#include "conversion/notes.hpp"
#include "records/bytes/line.hpp"
#include "records/bytes/probe.hpp"
#include "records/records.hpp"
#include "conversion/stale.hpp"

namespace halvok {

using records::field;
using records::integer;
using records::into;
using records::lit;
using records::skip;
using records::text;

namespace {

constexpr int kEntries = 26404;  // entry lines read, whatever the header says

constexpr std::uint32_t kSlots = 1u << 16;  // hash slots for the distinct keys, a power of two
static_assert(kSlots > 2 * kEntries);

// ---- the tables of the reading phase ----
// Static storage, zero until the reading phase fills it: the system backs a page of it only at
// its first touch, so a run pays for the pages it fills. Large pages were tried for the entry
// texts and left: on a virtual machine that hands its free memory back to the host, a 2 MiB page
// often comes back cold, and its first touch then costs more than the 4 KiB faults it saves.
// One struct, so that the code reaches every table from one address: as separate arrays a run
// takes 0.3 million instructions more.
struct Tables {
  Field<194> halvok[kEntries + 1];         // entry texts, indexed from 1 in file order
  Field<5> char_[kEntries + 1];            // entry keys, the same (char is a keyword, hence char_)
  int slot_group[kSlots];                  // group number of the key in each slot, 0 when empty
  int group_first[kEntries + 1];           // the first entry of each group
  int group_next[kEntries + 2];            // where the next entry of each group goes in `order`
  int group_of[kEntries + 1];              // the group of each entry
  std::uint32_t group_hash[kEntries + 1];  // the hash of each group's folded key, so a probe folds no key again
  int order[kEntries + 1];                 // entry numbers in the order they are written
};
Tables tables;

auto& halvok = tables.halvok;
auto& char_ = tables.char_;
auto& slot_group = tables.slot_group;
auto& group_first = tables.group_first;
auto& group_next = tables.group_next;
auto& group_of = tables.group_of;
auto& group_hash = tables.group_hash;
auto& order = tables.order;

constexpr int kDictionaryUnit = 1;
constexpr int kPageUnit = 3;
constexpr int kConsoleUnit = 6;
constexpr int kScratchReadUnit = 8;
constexpr int kScratchWriteUnit = 9;
constexpr int kIndexUnit = 24;

constexpr std::string_view kHtmlOpen = "<HTML>";
constexpr std::string_view kBodyOpen =
    "<BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\">"
    "<font size=6>HALVOK</font><P><HR><P>";
static_assert(kHtmlOpen.size() + kBodyOpen.size() == 112);
constexpr std::string_view kMetaOpen = "<meta charset=\"";
constexpr std::string_view kMetaClose = "\">";
constexpr std::string_view kTitleOpen = "<font size=6 color=\"#0000FF\"> &#";
constexpr std::string_view kTitleClose = "; </font><P>";
constexpr std::string_view kPageEnd = "</body></html>";
constexpr std::string_view kEntryOpen = "<br>";
constexpr std::string_view kBackLink = "<P><HR><P><a href=\"cindex.html\">Character Index</a>";
constexpr std::string_view kReadMe = "<a href=\"halvok_readme.htm\">Read me</a>";

template <std::size_t N>
std::string_view view(const Field<N>& value) {
  return {value.data(), N};
}

}  // namespace

// Of a text of blanks, an empty view at its end (never a null one, which a copy of its bytes may
// not be given).
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return text.substr(text.size());
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

namespace {

// Whether a link target may hold the byte as it is: an ASCII letter or digit, '-', '.', '_' or '~'.
bool unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// ---- the order of writing: entries grouped by key, keys in order of first appearance ----

int group_count;  // the distinct keys, groups 1 to group_count

// What the run tells of the dictionary once it is complete.
notes::Findings findings;

// The slot a key's probe sequence begins at, from the hash of its folded bytes: keys that differ
// only in letter case hash alike, so that they meet in one probe sequence.
std::uint32_t first_slot(std::uint32_t hash) { return hash >> 16; }
static_assert(kSlots == 1u << 16, "first_slot takes the hash's high 16 bits");

// The line "key "K" on line L of halvok-kx.txt: page K.htm" of entry `i`, in `line`.
std::string_view key_line(int i, char (&line)[64]) {
  std::size_t size = 0;
  auto put = [&line, &size](std::string_view part) {
    part.copy(line + size, part.size());
    size += part.size();
  };
  put("key \"");
  put(view(char_[i]));
  put("\" on line ");
  static_assert(kEntries + 1 < 100000 && sizeof line >= 5 + 5 + 10 + 5 + 24 + 5 + 4, "a line number of 5 digits");
  size += records::format_integer(i + 1, line + size);
  put(" of halvok-kx.txt: page ");
  put(view(char_[i]));
  put(".htm");
  return {line, size};
}

// Two keys whose page names Windows, macOS and FAT take for one file: the run ends before any
// page is written.
[[noreturn]] void refuse_one_name(int first, int second) {
  char name[sizeof char_[second] + 4];
  view(char_[second]).copy(name, sizeof char_[second]);
  std::string_view(".htm").copy(name + sizeof char_[second], 4);
  char first_line[64];
  char second_line[64];
  records::refuse_open(kPageUnit, {name, sizeof name},
                       "the page name differs from another page's only in letter case, which Windows, macOS and "
                       "FAT ignore: one file for both",
                       {key_line(first, first_line), key_line(second, second_line)});
}

// Fills `order`: every key's entries together in file order, keys as they first appear. Two
// keys that differ only in letter case, ASCII or any other of UTF-8, end the run.
void order_by_key() {
  int groups = 0;
  for (int i = 1; i <= kEntries; ++i) {
    // The probe stops at the key's slot or an empty one; a key on its way that differs only in
    // case ends the run. Only a group whose hash is the key's can fold alike: no other is folded.
    const std::uint32_t hash = key_hash::key_hash(char_[i]);
    const std::uint32_t slot = records::probe(first_slot(hash), kSlots, [i, hash](std::uint32_t s) {
      const int g = slot_group[s];
      if (g == 0) return true;
      if (group_hash[g] != hash) return false;
      if (char_[group_first[g]] == char_[i]) return true;
      if (case_fold::fold_key(char_[group_first[g]]) == case_fold::fold_key(char_[i])) {
        refuse_one_name(group_first[g], i);
      }
      return false;
    });
    if (slot_group[slot] == 0) {
      slot_group[slot] = ++groups;
      group_first[groups] = i;
      group_next[groups] = 0;
      group_hash[groups] = hash;
    }
    group_of[i] = slot_group[slot];
    ++group_next[group_of[i]];
  }
  group_count = groups;
  // Counts become starting places.
  int place = 1;
  for (int g = 1; g <= groups; ++g) {
    int count = group_next[g];
    group_next[g] = place;
    place += count;
  }
  for (int i = 1; i <= kEntries; ++i) order[group_next[group_of[i]]++] = i;
}

// Whether `key` is, byte for byte, a key of this run: its probe sequence meets it before an
// empty slot. No two keys of the table fold alike, so a key that differs from one only in case
// passes it by.
bool is_key(const Field<5>& key) {
  const std::uint32_t hash = key_hash::key_hash(key);
  const std::uint32_t slot = records::probe(first_slot(hash), kSlots, [&key, hash](std::uint32_t s) {
    const int g = slot_group[s];
    return g == 0 || (group_hash[g] == hash && char_[group_first[g]] == key);
  });
  return slot_group[slot] != 0;
}

// Whether `key` is a key of this run as letter case is ignored: its probe sequence meets a key
// that folds alike before an empty slot.
bool folds_to_key(const Field<5>& key) {
  const std::uint32_t hash = key_hash::key_hash(key);
  const case_fold::FoldedKey folded = case_fold::fold_key(key);
  const std::uint32_t slot = records::probe(first_slot(hash), kSlots, [&folded, hash](std::uint32_t s) {
    const int g = slot_group[s];
    return g == 0 || (group_hash[g] == hash && case_fold::fold_key(char_[group_first[g]]) == folded);
  });
  return slot_group[slot] != 0;
}

constexpr StaleKeys kKeys = {is_key, folds_to_key};

}  // namespace

// ---- lines ----

// The header line of a page and of the index. When the code field, less its surrounding
// blanks, is a label a browser takes from a meta element, the text declares it, so the
// browser reads the pages in the dictionary's own character set instead of guessing.
namespace {

constexpr std::size_t kHeaderLineMax =
    kHtmlOpen.size() + kMetaOpen.size() + sizeof(Header::code) + kMetaClose.size() + kBodyOpen.size();

// ---- the header line, built once while the code field is unchanged ----
// Invariant: while `built` holds, `bytes` is the header line that a code field equal to `code`,
// byte for byte, makes; a header whose code field differs (a run begun again on another
// dictionary) has its line built anew before it is written. The line is a function of the
// code field alone, so the pages and the index of a run share one.
struct HeaderLine {
  Field<24> code;                // the code field the line was built from
  char bytes[kHeaderLineMax];    // the line, its leading blank and line end left to write_list
  std::size_t size;              // bytes of `bytes`
  bool built;                    // a line was built
};
HeaderLine header_line;

std::string_view header_line_of(const Header& header) {
  if (header_line.built && header_line.code == header.code) return {header_line.bytes, header_line.size};
  const std::string_view label = trimmed(view(header.code));
  std::size_t size = 0;
  auto put = [&size](std::string_view part) {
    part.copy(header_line.bytes + size, part.size());
    size += part.size();
  };
  put(kHtmlOpen);
  if (encoding::declarable(label)) {
    put(kMetaOpen);
    put(label);
    put(kMetaClose);
  }
  put(kBodyOpen);
  header_line.code = header.code;
  header_line.size = size;
  header_line.built = true;
  return {header_line.bytes, size};
}

}  // namespace

void write_header(int unit, const Header& header) { records::write_list(unit, {text(header_line_of(header))}); }

// The reference holds the key less its blanks: "&#  916;" would be no character reference.
void write_title(int unit, const Field<5>& key) {
  records::write_formatted(unit, {lit(kTitleOpen), lit(trimmed(view(key))), lit(kTitleClose)});
}

void write_entry(int unit, const Field<194>& entry_text) {
  records::write_formatted(unit, {lit(kEntryOpen), field(entry_text)});
}

void write_back_link(int unit) {
  records::write_list(unit, {text(kBackLink)});
}

namespace {

// ---- the statistics line, assembled once while the header is unchanged ----
// Invariant: while `built` holds, `bytes` is the texts of the statistics layout of a header equal
// to `header`, field for field, one after another; a header that differs in any field has the
// line assembled anew, from the layout it is written with.
struct StatisticsLine {
  Header header;                                                          // the header it was assembled from
  char bytes[10 + sizeof(Header::entries) + 12 + sizeof(Header::name) + 4 + sizeof(Header::code) + 4 +
             sizeof(Header::conv) + 3];                                 // the line, its line end left out
  std::size_t size;                                                       // bytes of `bytes`
  bool built;                                                             // a line was assembled
};
StatisticsLine statistics_line;

bool same_header(const Header& a, const Header& b) {
  return a.entries == b.entries && a.name == b.name && a.code == b.code && a.conv == b.conv;
}

std::string_view statistics_line_of(const Header& header, std::initializer_list<records::Out> layout) {
  if (!statistics_line.built || !same_header(statistics_line.header, header)) {
    std::size_t size = 0;
    for (const records::Out& element : layout) {
      assert(size + element.text.size() <= sizeof statistics_line.bytes);
      element.text.copy(statistics_line.bytes + size, element.text.size());
      size += element.text.size();
    }
    statistics_line.header = header;
    statistics_line.size = size;
    statistics_line.built = true;
  }
  return {statistics_line.bytes, statistics_line.size};
}

}  // namespace

void write_statistics(int unit, const Header& header) {
  const std::initializer_list<records::Out> layout = {
      lit("<P><HR><P>"), field(header.entries), lit(" entries<BR>"), field(header.name), lit("<BR>"),
      field(header.code), lit("<BR>"), field(header.conv), lit("<P>")};
  records::write_formatted_assembled(unit, layout, statistics_line_of(header, layout));
}

void write_read_me(int unit) { records::write_list(unit, {text(kReadMe)}); }

void write_page_end(int unit) { records::write_list(unit, {text(kPageEnd)}); }

namespace {

// ---- a page's last three lines, one block built once while the header is unchanged ----
// Invariant: while `built` holds, `bytes` is the statistics line of a header equal to `header`,
// field for field, then the read-me line and the page end line, each with its line end, as
// write_statistics, write_read_me and write_page_end write them; a header that differs in any
// field has the block built anew from the statistics line of its own.
struct PageTail {
  Header header;                                                      // the header it was built from
  char bytes[sizeof StatisticsLine::bytes + 2 + kReadMe.size() + kPageEnd.size() +
             3 * records::kLineEnd.size()];                           // the three lines, line ends and all
  std::size_t size;                                                   // bytes of `bytes`
  std::size_t statistics_size;                                        // bytes of the statistics line, line end left out
  bool built;                                                         // a block was built
};
PageTail page_tail;

std::string_view page_tail_of(const Header& header, std::initializer_list<records::Out> statistics) {
  if (!page_tail.built || !same_header(page_tail.header, header)) {
    const std::string_view line = statistics_line_of(header, statistics);
    std::size_t size = 0;
    auto put = [&size](std::string_view part) {
      part.copy(page_tail.bytes + size, part.size());
      size += part.size();
    };
    put(line);
    put(records::kLineEnd);
    put(" ");
    put(kReadMe);
    put(records::kLineEnd);
    put(" ");
    put(kPageEnd);
    put(records::kLineEnd);
    page_tail.header = header;
    page_tail.size = size;
    page_tail.statistics_size = line.size();
    page_tail.built = true;
  }
  return {page_tail.bytes, page_tail.size};
}

}  // namespace

void write_page_tail(int unit, const Header& header) {
  const std::initializer_list<records::Out> statistics = {
      lit("<P><HR><P>"), field(header.entries), lit(" entries<BR>"), field(header.name), lit("<BR>"),
      field(header.code), lit("<BR>"), field(header.conv), lit("<P>")};
  const records::Item read_me[] = {text(kReadMe)};
  const records::Item page_end[] = {text(kPageEnd)};
  const std::string_view block = page_tail_of(header, statistics);
  const records::BlockLine lines[] = {{statistics, {}, page_tail.statistics_size},
                                      {{}, read_me, 1 + kReadMe.size()},
                                      {{}, page_end, 1 + kPageEnd.size()}};
  records::write_block(unit, lines, block);
}

// The link target spells every key byte but the unreserved ones as '%' and two hex digits, so
// it names the page file exactly: a browser strips the blanks around a bare target.
void write_index_link(int unit, const Field<5>& key) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  char target[3 * sizeof key];
  std::size_t size = 0;
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      target[size++] = c;
    } else {
      target[size++] = '%';
      target[size++] = kHex[byte >> 4];
      target[size++] = kHex[byte & 0xFu];
    }
  }
  records::write_formatted(unit, {lit("<a href=\""), lit({target, size}), lit(".htm\">&#"), lit(trimmed(view(key))),
                                  lit(";</a> ")});
}

void write_index_end(int unit) { records::write_list(unit, {text("</BODY></HTML>")}); }

void write_scratch_name(int unit, const Field<5>& key) { records::write_formatted(unit, {field(key), lit(".htm")}); }

namespace {

// ---- the progress line, its count stepped down in place ----
// Invariant: while `built` holds, `bytes` is the list line of the progress text and `left`, its
// line end left out: a blank, the text, a blank and the digits of `left`. A line for one less
// than `left` has its digits stepped down in place (records::step_down); a line for any other
// count, or a count below 1 to step from, has its digits written anew.
constexpr std::string_view kProgressText = "Entries left to write = ";
struct ProgressLine {
  char bytes[1 + kProgressText.size() + 1 + records::kIntegerWidth];  // the line, its line end left out
  std::size_t size;                                                   // bytes of `bytes`
  long long left;                                                     // the count the line tells
  bool built;                                                         // a line was built
};
ProgressLine progress_line;

std::string_view progress_line_of(long long left) {
  constexpr std::size_t kDigitsAt = 1 + kProgressText.size() + 1;
  if (progress_line.built && left == progress_line.left - 1 && progress_line.left > 0) {
    progress_line.size = kDigitsAt + records::step_down(progress_line.bytes + kDigitsAt, progress_line.size - kDigitsAt);
  } else if (!progress_line.built || left != progress_line.left) {
    progress_line.bytes[0] = ' ';
    kProgressText.copy(progress_line.bytes + 1, kProgressText.size());
    progress_line.bytes[kDigitsAt - 1] = ' ';
    progress_line.size = kDigitsAt + records::format_integer(left, progress_line.bytes + kDigitsAt);
    progress_line.built = true;
  }
  progress_line.left = left;
  return {progress_line.bytes, progress_line.size};
}

}  // namespace

void write_progress(int unit, long long left) {
  records::write_list_assembled(unit, {text(kProgressText), integer(left)}, progress_line_of(left));
}

// ---- the page lines read back ----

// A list line begins with a blank (records::write_list); a formatted line as its layout does.
bool is_header_line(std::string_view line) {
  if (!line.starts_with(' ')) return false;
  line.remove_prefix(1);
  if (line.size() < kHtmlOpen.size() + kBodyOpen.size() || !line.starts_with(kHtmlOpen) || !line.ends_with(kBodyOpen)) {
    return false;
  }
  const std::string_view between = line.substr(kHtmlOpen.size(), line.size() - kHtmlOpen.size() - kBodyOpen.size());
  if (between.empty()) return true;
  if (between.size() < kMetaOpen.size() + kMetaClose.size() || !between.starts_with(kMetaOpen) ||
      !between.ends_with(kMetaClose)) {
    return false;
  }
  const std::string_view label =
      between.substr(kMetaOpen.size(), between.size() - kMetaOpen.size() - kMetaClose.size());
  return label.size() <= sizeof(Header::code) && label == trimmed(label) && encoding::declarable(label);
}

bool is_title_line(std::string_view line, const Field<5>& key) {
  const std::string_view reference = trimmed(view(key));
  return line.size() == kTitleOpen.size() + reference.size() + kTitleClose.size() && line.starts_with(kTitleOpen) &&
         line.substr(kTitleOpen.size(), reference.size()) == reference && line.ends_with(kTitleClose);
}

namespace {

// A list line of one text item.
bool is_list_line_of(std::string_view line, std::string_view item) {
  return line.size() == 1 + item.size() && line[0] == ' ' && line.ends_with(item);
}

}  // namespace

bool is_page_end_line(std::string_view line) { return is_list_line_of(line, kPageEnd); }

bool is_entry_line(std::string_view line) {
  return line.size() == kEntryOpen.size() + sizeof(Field<194>) && line.starts_with(kEntryOpen);
}

bool is_back_link_line(std::string_view line) { return is_list_line_of(line, kBackLink); }

bool is_read_me_line(std::string_view line) { return is_list_line_of(line, kReadMe); }

// The literal texts of the line at their places, the header's fields between them of any bytes.
bool is_statistics_line(std::string_view line, std::string_view& code) {
  constexpr std::string_view kParts[] = {"<P><HR><P>", " entries<BR>", "<BR>", "<BR>", "<P>"};
  constexpr std::size_t kFields[] = {sizeof(Header::entries), sizeof(Header::name), sizeof(Header::code),
                                     sizeof(Header::conv), 0};
  std::size_t at = 0;
  for (std::size_t k = 0; k < std::size(kParts); ++k) {
    if (line.substr(at, kParts[k].size()) != kParts[k]) return false;
    at += kParts[k].size();
    if (k == 2) code = line.substr(at, kFields[k]);
    at += kFields[k];
  }
  return at == line.size();
}

std::string_view declared_label(std::string_view line) {
  const std::size_t meta = line.find(kMetaOpen);
  if (!is_header_line(line) || meta == std::string_view::npos) return {};
  const std::size_t start = meta + kMetaOpen.size();
  return line.substr(start, line.find(kMetaClose, start) - start);
}

// ---- the two phases ----

namespace {

// Reads the header and the 26404 entry lines from unit 1; a short file ends the run. The entry
// lines longer than their layout and the lines after the last entry line are counted for the notes.
void read_dictionary(Header& header) {
  records::read_formatted(kDictionaryUnit, {into(header.entries), skip(2), into(header.name), skip(1),
                                            into(header.code), skip(1), into(header.conv)});
  notes::look_at_header(findings, header.entries, header.name, header.code, header.conv);
  static_assert(sizeof char_[1] + sizeof halvok[1] == notes::kColumns && kEntries == notes::kEntryLines);
  for (int k = 1; k <= kEntries; ++k) {
    const std::size_t columns = records::read_formatted(kDictionaryUnit, {into(char_[k]), into(halvok[k])});
    notes::look_at_entry(findings, k + 1, char_[k], halvok[k], columns);
  }
  findings.after = records::lines_left(kDictionaryUnit);
}

// Counts, for the notes, each key that is no decimal code, at its first line.
void look_at_keys() {
  for (int g = 1; g <= group_count; ++g) notes::look_at_key(findings, group_first[g] + 1, char_[group_first[g]]);
}

// Every file the writing phase will write is claimed before the first console line, in the order
// it first opens them, after the dictionary it read: a name the open would refuse, a standard
// stream that is one of them, or two of the names (the dictionary's too) that are one file end
// the run before a file is written or cut. A refused page name is told with the key and the
// dictionary line it comes from.
void claim_files() {
  records::claim_read(kDictionaryUnit, "halvok-kx.txt");
  records::claim(kIndexUnit, "cindex.html");
  records::claim(kScratchWriteUnit, "filename.txt");
  char name[sizeof char_[1] + 4];
  std::string_view(".htm").copy(name + sizeof char_[1], 4);
  for (int n = 1; n <= kEntries; ++n) {
    const int i = order[n];
    if (n > 1 && char_[i] == char_[order[n - 1]]) continue;
    view(char_[i]).copy(name, sizeof char_[i]);
    char line[64];
    records::claim(kPageUnit, {name, sizeof name}, {key_line(i, line)});
  }
  records::refuse_names_of_one_file();
}

// Finishes the open page after its back-link line: statistics, read-me and page end, then closes it.
void finish_page(const Header& header) {
  write_page_tail(kPageUnit, header);
  records::close(kPageUnit);
}

// Writes the index, one page per key in order of first appearance, and with `progress` the
// progress lines and the closing line.
void write_site(const Header& header, bool progress) {
  records::open(kIndexUnit, "cindex.html");
  write_header(kIndexUnit, header);
  Field<5> temp;      // key of the page that is open
  Field<20> filename; // the page name, as read back from the scratch file
  temp.fill(' ');
  int flag = 0;       // 1 once the first page is open
  for (int n = 1; n <= kEntries; ++n) {
    const int i = order[n];
    if (flag == 0 || char_[i] != temp) {
      if (flag == 1) write_back_link(kPageUnit);
      write_index_link(kIndexUnit, char_[i]);
      records::open(kScratchWriteUnit, "filename.txt");
      write_scratch_name(kScratchWriteUnit, char_[i]);
      records::close(kScratchWriteUnit);
      records::open(kScratchReadUnit, "filename.txt");
      records::read_formatted(kScratchReadUnit, {into(filename)});
      records::close(kScratchReadUnit);
      if (flag == 1) finish_page(header);
      flag = 1;
      records::open(kPageUnit, {filename.data(), filename.size()});
      write_header(kPageUnit, header);
      write_title(kPageUnit, char_[i]);
      temp = char_[i];
    }
    if (progress) write_progress(kConsoleUnit, kEntries - n);
    write_entry(kPageUnit, halvok[i]);
  }
  if (flag == 1) {
    write_back_link(kPageUnit);
    finish_page(header);
  }
  write_statistics(kIndexUnit, header);
  write_read_me(kIndexUnit);
  write_index_end(kIndexUnit);
  records::close(kIndexUnit);
  if (progress) records::write_list(kConsoleUnit, {text("All files have been written. Bye!!")});
}

// A check's last line: "up to date", or how many of the files a run writes it would change, the
// `pruned` stale pages it would remove counted in both; then the `kept` stale pages a run keeps,
// which only --prune removes.
void write_check_summary(long pruned, long kept) {
  records::CheckCounts counts = records::check_counts();
  counts.changes += static_cast<int>(pruned);
  counts.files += static_cast<int>(pruned);
  const std::string changes = std::to_string(counts.changes);
  const std::string files = std::to_string(counts.files);
  const std::string stale = std::to_string(kept);
  const std::string_view kept_text = kept == 0 ? ""
                                     : kept == 1 ? " stale page is kept (--prune would remove it)"
                                                 : " stale pages are kept (--prune would remove them)";
  if (counts.changes == 0) {
    records::write_formatted(kConsoleUnit,
                             {lit("up to date"), lit(kept == 0 ? "" : "; "), lit(kept == 0 ? "" : stale), lit(kept_text)});
    return;
  }
  records::write_formatted(kConsoleUnit, {lit(changes), lit(" of "), lit(files),
                                          lit(counts.files == 1 ? " file would change" : " files would change"),
                                          lit(kept == 0 ? "" : "; "), lit(kept == 0 ? "" : stale), lit(kept_text)});
}

// A check's ending, once every file was compared: the stale pages, which count only when a run
// would prune them (`prune`) and else are named in the summary as kept, the summary (none when
// `quiet`: the status is the answer), the notes; 0 when a run would change nothing, else
// kCheckChanges.
int finish_check(bool prune, bool quiet) {
  records::close_files();
  const long stale = tell_stale_pages(prune, kKeys);
  // With --prune a run would fail to list the folder: so does the check, never "up to date".
  if (stale < 0 && prune) records::end_prune({}, errno, 0);
  if (!quiet) write_check_summary(prune && stale > 0 ? stale : 0, !prune && stale > 0 ? stale : 0);
  records::finish();
  // The read-me page is no file a run writes: its note changes neither the answer nor the status.
  notes::tell(findings);
  notes::tell_read_me();
  return records::check_counts().changes == 0 && !(prune && stale > 0) ? 0 : kCheckChanges;
}

}  // namespace

int run(const Options& options) {
  records::start();
  if (options.check) records::check_only(options.quiet);
  records::hold_folder("halvok-kx.txt");
  // The scratch file is read back from memory; it reaches the disk once, as the run ends, and not at all when it
  // then holds what it held before.
  records::hold_small_writes(kScratchWriteUnit);
  static_assert(kEntries == 26404, "the dictionary's note below counts its entry lines");
  records::expect(kDictionaryUnit,
                  {"a header line and 26404 entry lines", "entry lines", 1, "a header line",
                   "to convert fewer entry lines, repeat the last one until the file has 26405 lines: the copies join "
                   "its page and no page is added (README: Fewer entry lines)"});
  records::open(kDictionaryUnit, "halvok-kx.txt");
  Header header;
  read_dictionary(header);
  records::close(kDictionaryUnit);
  order_by_key();
  claim_files();
  look_at_keys();
  const bool console = !options.check && !options.quiet;  // a check's standard output is its answer
  if (console) {
    records::write_list(kConsoleUnit, {text("File has been read, beginning to create individual dictionary files")});
  }
  write_site(header, console);
  if (!options.check) {
    records::finish();
    // Every file and console line is out: the notes come last, and change no status.
    notes::tell(findings);
    sweep_stale_pages(options.prune, kKeys);
    notes::tell_read_me();
    return 0;
  }
  return finish_check(options.prune, options.quiet);
}

}  // namespace halvok

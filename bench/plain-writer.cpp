// The benchmark's yardstick: writes the same site and console bytes as halvok-kx from the
// halvok-kx.txt of the working folder, with the fewest system calls and no checks. Each file
// is opened for writing (created when missing, never truncated at open), written in one
// write, cut to its length and closed; the console goes out in one write at the end. A
// failed call ends the run with status 1 and a line on standard error; nothing else is
// checked, and a short dictionary reads as blank lines. The dictionary is mapped, not read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/encoding.hpp"

namespace {

constexpr int kEntries = 26404;

constexpr std::string_view kHtmlOpen = "<HTML>";
constexpr std::string_view kBodyOpen =
    "<BODY bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\" vlink=\"#FF00FF\">"
    "<font size=6>HALVOK</font><P><HR><P>";

[[noreturn]] void fail(const char* what, const char* name) {
  std::fprintf(stderr, "plain-writer: %s %s failed\n", what, name);
  std::exit(1);
}

void write_all(int fd, std::string_view bytes, const char* name) {
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done <= 0) fail("write", name);
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

// Overwrites the file in place and cuts it after: open, write, ftruncate, close.
void put_file(const std::string& name, std::string_view bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail("open", name.c_str());
  write_all(fd, bytes, name.c_str());
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) fail("ftruncate", name.c_str());
  if (::close(fd) != 0) fail("close", name.c_str());
}

// The whole file, mapped and its pages read in at once.
std::string_view map_file(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail("fstat", name);
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return {};
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (bytes == MAP_FAILED) fail("mmap", name);
  ::close(fd);
  return {static_cast<const char*>(bytes), size};
}

// Columns [from, from + width) of a line, padded with blanks.
std::string columns(std::string_view line, std::size_t from, std::size_t width) {
  std::string out(width, ' ');
  if (from < line.size()) line.substr(from, width).copy(out.data(), width);
  return out;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// A list line of texts: a blank before the first item, a new line (and a blank) before an
// item that would reach column 80. The console's count lines, whose integer never reaches it,
// are written directly.
void list_line(std::string& out, std::initializer_list<std::string_view> items) {
  std::size_t column = 0;
  for (std::string_view item : items) {
    if (column > 0 && column + item.size() >= 80) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out += ' ';
      column = 1;
    }
    out += item;
    column += item.size();
  }
  out += '\n';
}

}  // namespace

int main() {
  const std::string_view dictionary = map_file("halvok-kx.txt");

  // The header and the entry lines, each less its line end (LF, or CR LF).
  std::vector<std::string_view> lines;
  lines.reserve(kEntries + 1);
  std::size_t at = 0;
  while (lines.size() < kEntries + 1 && at < dictionary.size()) {
    std::size_t end = dictionary.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? dictionary.size() : end + 1;
    if (end == std::string_view::npos) end = dictionary.size();
    else if (end > at && dictionary[end - 1] == '\r') --end;
    lines.emplace_back(dictionary.data() + at, end - at);
    at = next;
  }
  lines.resize(kEntries + 1);

  const std::string_view head = lines[0];
  const std::string entries = columns(head, 0, 5);
  const std::string name = columns(head, 7, 48);
  const std::string code = columns(head, 56, 24);
  const std::string conv = columns(head, 81, 41);

  std::string header_text(kHtmlOpen);
  const std::string_view label = trimmed(code);
  if (encoding::declarable(label)) {
    header_text += "<meta charset=\"";
    header_text += label;
    header_text += "\">";
  }
  header_text += kBodyOpen;
  std::string header_line;
  list_line(header_line, {header_text});
  const std::string statistics = "<P><HR><P>" + entries + " entries<BR>" + name + "<BR>" + code + "<BR>" + conv + "<P>\n";
  const std::string read_me = " <a href=\"halvok_readme.htm\">Read me</a>\n";

  // Entries grouped by key, keys in order of first appearance: a hash of the keys, then each
  // group's entries placed together in file order.
  std::vector<std::array<char, 5>> keys(kEntries + 1);
  for (int i = 1; i <= kEntries; ++i) {
    keys[i].fill(' ');
    lines[i].substr(0, 5).copy(keys[i].data(), 5);
  }
  constexpr std::uint32_t kSlots = 1u << 16;
  std::vector<int> slot_group(kSlots, 0);
  std::vector<int> group_first(1, 0), group_count(1, 0), group_of(kEntries + 1);
  for (int i = 1; i <= kEntries; ++i) {
    std::uint32_t h = 2166136261u;
    for (char c : keys[i]) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    std::uint32_t slot = (h ^ (h >> 16)) & (kSlots - 1);
    while (slot_group[slot] != 0 && keys[group_first[slot_group[slot]]] != keys[i]) slot = (slot + 1) & (kSlots - 1);
    if (slot_group[slot] == 0) {
      slot_group[slot] = static_cast<int>(group_first.size());
      group_first.push_back(i);
      group_count.push_back(0);
    }
    group_of[i] = slot_group[slot];
    ++group_count[group_of[i]];
  }
  const int groups = static_cast<int>(group_first.size()) - 1;
  std::vector<int> next(groups + 1), order(kEntries + 1);
  int largest = 0;
  for (int g = 1, place = 1; g <= groups; ++g) {
    next[g] = place;
    place += group_count[g];
    largest = std::max(largest, group_count[g]);
  }
  for (int i = 1; i <= kEntries; ++i) order[next[group_of[i]]++] = i;

  std::string console;
  console.reserve(128 + 32 * static_cast<std::size_t>(kEntries));
  list_line(console, {"File has been read, beginning to create individual dictionary files"});
  std::string index;
  index.reserve(1024 + 64 * static_cast<std::size_t>(groups));
  index = header_line;
  std::string page;
  page.reserve(1024 + header_line.size() + statistics.size() + 200 * static_cast<std::size_t>(largest));
  std::string page_name = "KEY  .htm";
  int written = 0;
  for (int g = 1; g <= groups; ++g) {
    const std::string_view key(keys[group_first[g]].data(), 5);
    const std::string_view bare = trimmed(key);

    index += "<a href=\"";
    for (char c : key) {
      const auto byte = static_cast<unsigned char>(c);
      if (unreserved(byte)) {
        index += c;
      } else {
        index += '%';
        index += "0123456789ABCDEF"[byte >> 4];
        index += "0123456789ABCDEF"[byte & 0xFu];
      }
    }
    index += ".htm\">&#";
    index += bare;
    index += ";</a> \n";

    page = header_line;
    page += "<font size=6 color=\"#0000FF\"> &#";
    page += bare;
    page += "; </font><P>\n";
    for (int n = next[g] - group_count[g]; n < next[g]; ++n) {
      // The entry text: columns 6 to 199, padded with blanks.
      const std::string_view line = lines[order[n]];
      const std::string_view text = line.size() > 5 ? line.substr(5, 194) : std::string_view();
      page += "<br>";
      page += text;
      page.append(194 - text.size(), ' ');
      page += '\n';
      ++written;
      console += " Entries left to write =  ";  // the count is an integer item: a blank before it
      console += std::to_string(kEntries - written);
      console += '\n';
    }
    page += " <P><HR><P><a href=\"cindex.html\">Character Index</a>\n";
    page += statistics;
    page += read_me;
    page += " </body></html>\n";
    key.copy(page_name.data(), 5);
    put_file(page_name, page);
  }
  index += statistics;
  index += read_me;
  index += " </BODY></HTML>\n";
  put_file("cindex.html", index);
  put_file("filename.txt", page_name + "\n");
  list_line(console, {"All files have been written. Bye!!"});
  write_all(1, console, "standard output");
  return 0;
}

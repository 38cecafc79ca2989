// Fuzzes the fixed-column reader on arbitrary bytes: split_line on one line, and
// read_formatted on a stream served in chunks of varying size. Every field must hold
// exactly the columns the layout gives it, blanks past the line's end, and no line end.
//
// Input: byte 0 picks the number of layout elements (1 to 4), then two bytes per element
// (kind and width), then one byte that sets the chunk sizes; the rest is the text. A text the
// reader refuses as UTF-16 is split but not read as a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/bytes/line.hpp"
#include "records/system/os.hpp"
#include "records/records.hpp"

namespace {

constexpr int kFakeFd = 1000;   // the descriptor the fake open hands out
constexpr int kUnit = 7;        // the unit read

std::string stream;             // the text served by the fake read; line feeds follow it forever
std::size_t served = 0;         // bytes of the stream (and of the line feeds after it) served so far
std::uint32_t chunk_state = 1;  // drives the sizes of the reads

int fake_open(const char*, records::OpenMode) { return kFakeFd; }
int fake_close(int) { return 0; }

// The fake descriptor is a regular file of its own, empty when opened.
int fake_status(int fd, records::FileStatus* status) {
  if (fd != kFakeFd) return records::kSystemCalls.status(fd, status);
  *status = {records::FileKind::kRegular, 0, ~std::uint64_t{0}, kFakeFd};
  return 0;
}

std::ptrdiff_t fake_read(int fd, void* buffer, std::size_t count) {
  if (fd != kFakeFd) return records::kSystemCalls.read(fd, buffer, count);
  chunk_state = chunk_state * 1103515245u + 12345u;
  std::size_t size = 1 + (chunk_state >> 16) % 300;
  if (size > count) size = count;
  char* out = static_cast<char*>(buffer);
  for (std::size_t k = 0; k < size; ++k, ++served) out[k] = served < stream.size() ? stream[served] : '\n';
  return static_cast<std::ptrdiff_t>(size);
}

struct Element {
  bool field;         // a field to fill, else a column skip
  std::size_t width;  // columns taken
};

// What each field must hold after reading `line`: the line padded with blanks, cut in order.
std::vector<std::string> expected_fields(const std::string& line, const std::vector<Element>& layout) {
  std::size_t total = 0;
  for (const Element& element : layout) total += element.width;
  std::string padded = line.substr(0, total);
  padded.resize(total, ' ');
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (const Element& element : layout) {
    if (element.field) fields.push_back(padded.substr(at, element.width));
    at += element.width;
  }
  return fields;
}

void check(const std::vector<std::string>& expected, const std::vector<std::vector<char>>& storage,
           const std::vector<Element>& layout) {
  std::size_t next = 0;
  for (std::size_t k = 0; k < layout.size(); ++k) {
    if (!layout[k].field) continue;
    const std::string got(storage[k].data(), layout[k].width);
    if (got != expected[next++] || storage[k][layout[k].width] != '#') __builtin_trap();
  }
}

void read_line(const std::vector<records::In>& in) {
  switch (in.size()) {
    case 1: records::read_formatted(kUnit, {in[0]}); break;
    case 2: records::read_formatted(kUnit, {in[0], in[1]}); break;
    case 3: records::read_formatted(kUnit, {in[0], in[1], in[2]}); break;
    default: records::read_formatted(kUnit, {in[0], in[1], in[2], in[3]}); break;
  }
}

// libFuzzer times inputs with SIGALRM and may use SIGUSR1 and SIGUSR2: the layer leaves those to it.
int catch_but_fuzzer_signals(records::Signal signal, records::SignalHandler handler) {
  if (signal == records::Signal::kAlarm || signal == records::Signal::kUser1 || signal == records::Signal::kUser2) {
    return 0;
  }
  return records::kSystemProcess.catch_signal(signal, handler);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  records::process.catch_signal = catch_but_fuzzer_signals;
  records::start();
  records::os.open = fake_open;
  records::os.read = fake_read;
  records::os.close = fake_close;
  records::os.status = fake_status;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = 1 + data[0] % 4;
  if (size < 2 + 2 * count) return 0;
  std::vector<Element> layout;
  for (std::size_t k = 0; k < count; ++k) layout.push_back({(data[1 + 2 * k] & 1) == 0, data[2 + 2 * k]});
  chunk_state = data[1 + 2 * count];
  const std::string text(reinterpret_cast<const char*>(data) + 2 + 2 * count, size - 2 - 2 * count);

  std::vector<std::vector<char>> storage;  // each field's columns and one guard byte
  storage.reserve(layout.size());
  std::vector<records::In> in;
  for (const Element& element : layout) {
    storage.emplace_back(element.width + 1, '#');
    in.push_back(element.field ? records::In{records::In::kField, storage.back().data(), element.width}
                               : records::In{records::In::kSkip, nullptr, element.width});
  }

  // One line taken apart as it is.
  records::split_line(text.data(), text.size(), in);
  check(expected_fields(text, layout), storage, layout);

  // The text as a file, line by line, and one line past its end. The reader looks at the start
  // of the first line, as far as the layout and one more column (three at least) or its line
  // feed: UTF-16 text there is refused, which ends the process, and a UTF-8 byte order mark is
  // passed over.
  std::size_t width = 0;
  for (const Element& element : layout) width += element.width;
  const std::size_t window = width + 1 < 3 ? 3 : width + 1;
  const std::size_t first_end = text.find('\n') == std::string::npos ? text.size() : text.find('\n');
  const std::size_t seen = first_end < window ? first_end : window;
  if (seen >= 2) {
    bool nul_even = true;
    bool nul_odd = true;
    for (std::size_t k = 0; k < seen; ++k) {
      if (text[k] != '\0') (k % 2 == 0 ? nul_even : nul_odd) = false;
    }
    const bool marked = text.compare(0, 2, "\xff\xfe") == 0 || text.compare(0, 2, "\xfe\xff") == 0;
    if (marked || nul_even != nul_odd) return 0;
  }
  stream = text;
  served = 0;
  records::open(kUnit, "fuzz.txt");
  std::size_t start = seen >= 3 && text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    read_line(in);
    check(expected_fields(line, layout), storage, layout);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  read_line(in);
  check(expected_fields("", layout), storage, layout);
  records::close(kUnit);
  return 0;
}

#include "records/check.hpp"

#include <cstdint>
#include <cstring>

#include "records/folder.hpp"
#include "records/records.hpp"
#include "records/state.hpp"
#include "records/system/os.hpp"
#include "records/system/retry.hpp"

namespace records {

CheckState check_state;

void check_only(bool quiet) {
  check_state.on = true;
  check_state.quiet = quiet;
}

void forget_check() { check_state = {}; }

CheckCounts check_counts() { return {check_state.changes, run_state.files_written}; }

bool open_for_check(File& file, const char* path, bool& absent) {
  absent = false;
  if (!file.open(path, OpenMode::kReadOrEmpty)) return false;
  absent = file.channel.handle == kAbsentFile;
  return true;
}

// The transfer under way, if any, is the diagnostic's again once the line is told.
void tell_check_line(std::string_view verb, std::string_view name) {
  if (check_state.quiet) return;
  const Transfer under_way = run_state.current;
  char line[8];
  std::size_t size = std::string_view(verb).copy(line, 7);
  while (size < 7) line[size++] = ' ';
  write_formatted(6, {lit({line, size}), lit(name)});
  run_state.current = under_way;
}

void tell_change(const char* verb, std::string_view name) {
  ++check_state.changes;
  tell_check_line(verb, name);
}

int run_write_refusal(const char* path, bool absent) {
  if (!check_state.on) return 0;
  return os.may_write(path, absent ? WriteTest::kCreate : WriteTest::kChange) == 0 ? 0 : errno;
}

void refuse_removal_as_a_run_would(std::string_view name, long told_before) {
  if (!check_state.on) return;
  char path[kNameMax + 1];
  const std::size_t size = name.copy(path, kNameMax);
  path[size] = '\0';
  if (os.may_write(path, WriteTest::kRemove) != 0) end_prune(name, errno, told_before);
}

bool tell_instead(int number, const char* verb) {
  if (!check_state.on) return false;
  Unit& unit = run_state.units[number];
  if (unit.other_error != 0) return false;
  // A rename is told as one even where the name reaches no file yet: the file is then on its way
  // to it under the rename's own name, where a run killed between the rename's steps left it.
  const bool renamed = std::strcmp(verb, kRenameVerb) == 0;
  tell_change(unit.absent && !renamed ? "create" : verb, unit.name_view());
  unit.file.rewrite.discard = true;
  unit.file.output.drop();
  return true;
}

const char* change_for_held_line(int handle, const HeldLine& held) {
  if (handle == kAbsentFile) return "create";
  if (held.system_end <= static_cast<std::int64_t>(held.size)) return "write";
  // The file is longer than the line: "cut" when it begins with the line.
  char old[kKnownMax];
  std::size_t got = 0;
  if (seek_file(handle, 0) == 0) {
    while (got < held.size) {
      const std::ptrdiff_t r = read_some(handle, old + got, held.size - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
  }
  return got == held.size && std::memcmp(old, held.bytes, got) == 0 ? "cut" : "write";
}

int status_after_signal(bool request) {
  // A check answers 0, 1 or 2: an interrupted one is trouble, status 2, so 1 always means "changes".
  return request && !check_state.on ? kInterruptStatus : kFailureStatus;
}

}  // namespace records

#include "faulty_system.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "records/system/os.hpp"

namespace faulty {

namespace {

struct Fault {
  int calls;          // calls made since install
  int fail_from;      // the call number from which each call fails, 0 for none
  int error;          // the errno of those failures
  int interruptions;  // further calls to interrupt with EINTR
  int act_at;         // the call number at which `action` runs, 0 for none
  void (*action)();   // what runs then
};
Fault faults[kCallKinds];

// Counts a call of `call`; true, with errno set, when it is to fail.
bool fails(Call call) {
  Fault& fault = faults[static_cast<int>(call)];
  ++fault.calls;
  if (fault.act_at > 0 && fault.calls == fault.act_at) fault.action();
  if (fault.interruptions > 0) {
    --fault.interruptions;
    errno = EINTR;
    return true;
  }
  if (fault.fail_from > 0 && fault.calls >= fault.fail_from) {
    errno = fault.error;
    return true;
  }
  return false;
}

// Bound to the system's own table, not to records::os, which holds the wrappers once installed:
// going through that one would recurse.
const records::OsCalls& real = records::kSystemCalls;

bool standard(int handle) { return handle <= records::kStandardError; }

int open_call(const char* path, records::OpenMode mode) { return fails(Call::kOpen) ? -1 : real.open(path, mode); }
std::ptrdiff_t read_call(int handle, void* buffer, std::size_t count) {
  return !standard(handle) && fails(Call::kRead) ? -1 : real.read(handle, buffer, count);
}
std::ptrdiff_t write_call(int handle, const void* bytes, std::size_t count, std::int64_t position) {
  return !standard(handle) && fails(Call::kWrite) ? -1 : real.write(handle, bytes, count, position);
}
std::int64_t seek_call(int handle, std::int64_t offset, records::SeekFrom from) {
  return !standard(handle) && fails(Call::kSeek) ? -1 : real.seek(handle, offset, from);
}
int status_call(int handle, records::FileStatus* status) {
  return !standard(handle) && fails(Call::kStatus) ? -1 : real.status(handle, status);
}
int truncate_call(int handle, std::int64_t length) {
  return !standard(handle) && fails(Call::kTruncate) ? -1 : real.truncate(handle, length);
}
int close_call(int handle) {
  if (standard(handle) || !fails(Call::kClose)) return real.close(handle);
  const int error = errno;
  real.close(handle);  // a failed close still gives the handle back, as the system's does
  errno = error;
  return -1;
}
int wait_writable_call(int handle, int timeout_ms) {
  return !standard(handle) && fails(Call::kWaitWritable) ? -1 : real.wait_writable(handle, timeout_ms);
}
bool exists_call(const char* path) { return fails(Call::kExists) ? true : real.exists(path); }
int open_folder_call() { return fails(Call::kListFolder) ? -1 : real.open_folder(); }
int next_name_call(int folder, records::FolderName* entry) {
  return fails(Call::kListFolder) ? -1 : real.next_name(folder, entry);
}
int name_status_call(const char* path, records::FileStatus* status) {
  return fails(Call::kNameStatus) ? -1 : real.name_status(path, status);
}
// A removal of a name as seen: its look at the name counts as a name's status, its removal as a removal, made only
// once the name is still the file seen.
int remove_as_seen_call(const char* path, const records::FileStatus* seen) {
  records::FileStatus now;
  if (fails(Call::kNameStatus) || real.name_status(path, &now) != 0) {
    return errno == ENOENT ? records::kNoSuchName : records::kNotAsSeen;
  }
  if (!records::unchanged_since(now, *seen)) return records::kNotAsSeen;
  return fails(Call::kRemove) ? -1 : real.remove_as_seen(path, seen);
}

}  // namespace

void install() {
  for (Fault& fault : faults) fault = {0, 0, 0, 0, 0, nullptr};
  records::os = real;
  records::os.open = open_call;
  records::os.read = read_call;
  records::os.write = write_call;
  records::os.seek = seek_call;
  records::os.status = status_call;
  records::os.truncate = truncate_call;
  records::os.close = close_call;
  records::os.wait_writable = wait_writable_call;
  records::os.exists = exists_call;
  records::os.open_folder = open_folder_call;
  records::os.next_name = next_name_call;
  records::os.name_status = name_status_call;
  records::os.remove_as_seen = remove_as_seen_call;
}

void remove() { records::os = real; }

void fail_from(Call call, int nth, int error) {
  Fault& fault = faults[static_cast<int>(call)];
  // Stored as an absolute number: after 3 calls, an nth of 1 gives 4, which the next call reaches.
  fault.fail_from = fault.calls + nth;
  fault.error = error;
}

void act_at(Call call, int nth, void (*action)()) {
  Fault& fault = faults[static_cast<int>(call)];
  fault.act_at = fault.calls + nth;
  fault.action = action;
}

void interrupt(Call call, int times) { faults[static_cast<int>(call)].interruptions = times; }

int count(Call call) { return faults[static_cast<int>(call)].calls; }

int interruptions_left(Call call) { return faults[static_cast<int>(call)].interruptions; }

const char* name(Call call) {
  // In the order of Call, whose value is the index.
  static const char* const kNames[kCallKinds] = {"open",          "read",   "write",       "seek",
                                                 "status",        "truncate", "close",     "wait_writable",
                                                 "exists",        "list_folder", "name_status", "remove"};
  return kNames[static_cast<int>(call)];
}

int name_status_ignoring_case(const char* path, records::FileStatus* status) {
  if (std::strcmp(path, "HALVOK-KX.TXT") == 0) return records::kSystemCalls.name_status("halvok-kx.txt", status);
  return records::kSystemCalls.name_status(path, status);
}

}  // namespace faulty

// A faulty system for tests: the record layer's seam with every call passed on to the real
// system, counted by kind, unless a fault is armed for that kind: from the N-th call on, each
// call fails with a given error, or the next K calls are interrupted by a signal (EINTR); or an
// action of the test's runs as the N-th call begins (another process's edit, say). Calls
// on the standard handles pass untouched and uncounted, so a diagnostic always reaches the test.
#pragma once

#include <cstddef>

#include "records/system/os.hpp"

namespace faulty {

/// The kinds of call the layer makes on files and streams.
enum class Call : unsigned char {
  kOpen, kRead, kWrite, kSeek, kStatus, kTruncate, kClose, kWaitWritable, kExists,
  kListFolder,  // the folder's listing: its open and each next name
  kNameStatus,  // a name's own status, a link not followed; also a removal's look at the name
  kRemove,      // the removal of a name still as seen
};
constexpr int kCallKinds = 12;

/// Puts the faulty system in place of the layer's calls: nothing armed, every count 0.
void install();
/// Gives the layer back the real system's calls.
void remove();

/// The `nth` call of `call` from now on (1: the next one) and every later one fail with `error`.
void fail_from(Call call, int nth, int error);
/// Runs `action` as the `nth` call of `call` from now on (1: the next one) begins, then makes the call.
void act_at(Call call, int nth, void (*action)());
/// The next `times` calls of `call` fail with EINTR, as if a signal had interrupted each.
void interrupt(Call call, int times);
/// Calls of `call` made since install(), the failed ones included.
int count(Call call);
/// Interruptions armed by interrupt() and not yet made.
int interruptions_left(Call call);

/// The name of a kind of call, for a test's messages.
const char* name(Call call);

/// A name's status in a folder that takes HALVOK-KX.TXT for halvok-kx.txt, as Windows, exFAT or a casefolded folder
/// does: the capitals' status is the dictionary's. Set as records::os.name_status, it proves the folder ignores case.
int name_status_ignoring_case(const char* path, records::FileStatus* status);

}  // namespace faulty

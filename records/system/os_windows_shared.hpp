// What the pieces of the Windows seam share: the table behind the handle numbers, the errno a
// failed call leaves, a name in the system's wide characters, and which file a handle is.
// Handles are small numbers, as on a POSIX system: 0, 1 and 2 are the standard handles, the
// others index a table of the files this program opened (records/system/os_windows_files.cpp).
// A failed call leaves its reason in errno: the C library's number where there is one (so a
// diagnostic reads as on any other system), else kWindowsError plus the system's error code,
// which `message` puts in the system's own words (or in the program's own, for a file that
// another program holds).
#pragma once

#include <windows.h>

#include <cstdint>

#include "records/system/os.hpp"

namespace records::win32 {

constexpr int kHandleSlots = 256;       // handles open at once, the standard three included
constexpr int kWindowsError = 0x10000;  // errno of a system error the C library has no number for
constexpr int kWideNameMax = 260;       // wide characters of a name, its final NUL included

/// The system's handle behind one of ours; null when there is none.
HANDLE system_handle(int handle);

/// Sets errno from the system's last error; always -1, for the caller to return.
int fail_with_last_error();

/// A name's bytes as UTF-8, in the system's wide characters: the file a percent-encoded link to
/// the name reaches. False, with errno, when it is not UTF-8 or longer than a name may be.
bool wide_name(const char* path, wchar_t (&wide)[kWideNameMax]);

/// Fills the device and number of `status` with which file `target` is; with an identity of its own, that no
/// other file has, when the system cannot name it. Where the volume's serial number tells nothing (0: Wine gives it
/// for a tmpfs, whose every mount numbers its files from 1), the volume is told by volume_key().
void identify(HANDLE target, FileStatus* status);

/// Fills `status` with what the handle `file`, opened on `name` of the working folder, tells: kOther for a reparse point
/// or a name not its file's own by its final path (named_here); -1 with errno when the system cannot tell.
int status_of_named(HANDLE file, const wchar_t* name, FileStatus* status);

/// Fills the times of `status` with when `target` was last written and last changed; 0 when the system cannot tell.
void stamp(HANDLE target, FileStatus* status);

// ---- final paths: where a handle's file lies, as the system resolves every link on the way ----
// Invariant: a name of the working folder is taken for the file it opens only when that file's
// final path is the folder's own followed by the name (letter case aside): under Wine a Unix
// symbolic link shows as a plain file, and whatever is done through it (a lock, a removal) is
// done to its target, in another folder maybe; its final path is the target's. Where the system
// cannot tell a final path, nothing is told against the name.

constexpr DWORD kFinalPathMax = 32768;  // wide characters of a final path, its final NUL included

/// Whether the file open on `target` is the one named `name` in the working folder by its final path (see above);
/// true when the system cannot tell the final path of either.
bool named_here(HANDLE target, const wchar_t* name);

/// Which volume the file open on `target` lies on, by the volume path (a drive's root, a mount point) of its final
/// path, hashed; never 0, never a 32-bit serial number. 0 when the system cannot tell.
std::uint64_t volume_key(HANDLE target);

/// The file of the working folder that `target` is, where the system tells the handle's number on its volume but
/// neither the volume nor any path: a file Wine was handed open, as a Unix shell's redirection of a standard stream.
/// Taken for it: the folder's regular file of that number whose size, last write and last change (to 100 ns) are the
/// handle's too. Its identity into `id` and its name into `name`; false when no file of the folder is so.
bool found_here(HANDLE target, FileId* id, wchar_t (&name)[MAX_PATH]);

}  // namespace records::win32

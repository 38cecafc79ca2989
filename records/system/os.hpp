// The record layer's only doorway to the operating system. Every system call the layer
// makes goes through `os` (files and streams) or `process` (signals and the end of the
// process), so a test can put a failing call in place of the real one, and each platform
// fills the same two tables (records/system/os_posix_*.cpp, records/system/os_windows_*.cpp).
// The empty handle of a file a check finds missing is the seam's own, on every platform
// (records/system/os.cpp). A call that fails returns -1 and leaves its reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

constexpr int kStandardInput = 0;   // handle of standard input, open from the start
constexpr int kStandardOutput = 1;  // handle of standard output, open from the start
constexpr int kStandardError = 2;   // handle of standard error, open from the start

/// How `open` opens a file.
enum class OpenMode : unsigned char {
  kUpdateOrCreate,  // read and write from the start; created empty when missing
  kUpdate,          // read and write; the file must exist
  kRead,            // read only
  kWriteOrCreate,   // write only; created empty when missing
  kLook,            // read only, a link not followed (the open fails, ELOOP), a FIFO or device never waited on
  kReadOrEmpty,     // read only, never waiting for the other end of a FIFO; a missing file gives kAbsentFile: for a
                    // check, which writes nothing
};

/// The handle an open as kReadOrEmpty gives for a missing file: it reads as empty, takes nothing, and asks the
/// system nothing.
constexpr int kAbsentFile = 1 << 30;
/// The device of the empty handle's file, which no file of the system has.
constexpr std::uint64_t kAbsentDevice = ~std::uint64_t{0};

/// What a handle is connected to.
enum class FileKind : unsigned char {
  kRegular,   // a regular file
  kTerminal,  // a terminal or console
  kFifo,      // a FIFO or pipe
  kSocket,    // a socket
  kDevice,    // any other device
  kFolder,    // a folder
  kOther,     // anything else
};

/// What the system tells of an open file.
struct FileStatus {
  FileKind kind;         // what the file is
  std::int64_t size;     // its size in bytes, for a regular file
  std::uint64_t device;  // the device that holds it; with `inode`, which file it is
  std::uint64_t inode;   // its number on that device
  std::int64_t modified = 0;  // when its bytes last changed, in the system's ticks (ns; 100 ns on Windows); 0: untold
  std::int64_t changed = 0;   // when its bytes or status last changed, in the same ticks; 0: untold
};

/// Which file a handle or name reaches, under any name: its device and its number there.
struct FileId {
  std::uint64_t device;  // the device that holds it
  std::uint64_t inode;   // its number on that device
  bool operator==(const FileId&) const = default;
};

constexpr std::size_t kNameMax = 255;  // longest file name (one path component)

/// One name of the working folder, as its listing tells it.
struct FolderName {
  char name[kNameMax + 1];  // the name, ending in a NUL; UTF-8 on Windows
  std::size_t length;       // its bytes, the NUL left out
  FileKind kind;            // what the listing calls it: kOther for a link
  bool kind_known;          // the listing told the kind (some file systems do not)
  std::uint64_t inode;      // the number the listing gives the name's file, or the link itself (or, where the
                            // system shows a link as a plain file, its target); 0 when untold; numbers of one
                            // listing alone are to be held against each other
};

/// What OsCalls::may_write asks of a name.
enum class WriteTest : unsigned char {
  kChange,  // open the existing file for writing
  kCreate,  // create a file of that name in the working folder (there is none)
  kRemove,  // remove the name from the working folder
};

/// OsCalls::hold_file's answer when a lock of another program, over more of the file than the hold's byte, stands in
/// the way.
constexpr int kHeldByAnotherProgram = 2;

/// OsCalls::remove_as_seen's answer when the name reaches something else than the file seen, now: it is left.
constexpr int kNotAsSeen = 1;
/// OsCalls::remove_as_seen's answer when no file has the name.
constexpr int kNoSuchName = 2;

/// Whether `now`, a name's own status, tells the regular file `seen` told, unchanged: the same file, size and times.
bool unchanged_since(const FileStatus& now, const FileStatus& seen);

/// Where a seek counts from.
enum class SeekFrom : unsigned char { kStart, kCurrent };

struct OsCalls {
  int (*open)(const char* path, OpenMode mode);                               // a new handle
  std::ptrdiff_t (*read)(int handle, void* buffer, std::size_t count);        // bytes read, 0 at end of file
  std::ptrdiff_t (*write)(int handle, const void* bytes, std::size_t count,
                         std::int64_t position);  // bytes taken, at `position` of a regular file, or at the
                                                  // handle's offset when -1; a write at a position leaves the
                                                  // handle's offset unknown
  std::int64_t (*seek)(int handle, std::int64_t offset, SeekFrom from);       // the offset reached
  int (*status)(int handle, FileStatus* status);                              // 0 once `status` is filled
  int (*truncate)(int handle, std::int64_t length);                           // 0 once cut to `length`
  int (*close)(int handle);                                                   // 0 once closed
  int (*wait_writable)(int handle, int timeout_ms);                           // 1 ready, 0 timed out; timeout -1: no limit
  const char* (*message)(int error);                                          // the system's words for an errno
  bool (*exists)(const char* path);  // false only when the system says no file of that name is there
  int (*reserve_standard_handles)();   // opens each standard handle not open on the null device, unusable;
                                       // returns the mask (1 << handle) of those it opened
  int (*hold_folder)(bool shared, long* holder);  // 0 once the working folder is held by this process until it
                                       // ends: alone, or with other shared holders when `shared` (a check); EAGAIN
                                       // when another stands in the way, `holder` its id or 0 when untold
  int (*path_kind)(const char* path, FileKind* kind);  // 0 once `kind` tells what the name reaches, links followed
  int (*names_of)(int handle, char* names, std::size_t size);  // the names that reach the file open on `handle` in
                                       // the working folder, links followed, into `names`, each ending in a NUL, as
                                       // many as fit: the bytes used, or -1 when the folder cannot be listed
  int (*open_folder)();  // a handle that lists the working folder's names, one listing at a time
  int (*next_name)(int folder, FolderName* entry);  // 1 once `entry` holds the next name ("." and ".." left out,
                                                    // and names longer than kNameMax bytes), 0 after the last
  int (*close_folder)(int folder);                  // 0 once the listing's handle is closed
  int (*name_status)(const char* path, FileStatus* status);  // 0 once `status` tells what the name itself reaches,
                                                             // a link not followed (kOther)
  int (*hold_file)(const char* path, bool shared, long* holder);  // 0 once byte kHoldByte of the regular file
                                       // `path` (one name, no link) is locked by this process until it ends, through
                                       // a handle of its own: shared when `shared`, the file may only be read, or
                                       // another program holds a read lock over more of the file than that byte,
                                       // else exclusive; 1 when no such lock can be had there (no such file, a link,
                                       // a file system without locks); EAGAIN when another process's lock on that
                                       // byte alone stands in the way (another run's); kHeldByAnotherProgram when a
                                       // lock over more of the file does, `holder` its process or 0 when untold
  int (*path_status)(const char* path, FileStatus* status);  // 0 once `status` tells what the name reaches, links
                                                             // followed
  int (*may_write)(const char* path, WriteTest test);  // 0 when the system would let this process do `test` to the
                                       // file `path` now, -1 with the errno the attempt would meet; writes, creates
                                       // and removes nothing, and leaves every time of the file as it was
  int (*rename)(const char* from, const char* to);  // 0 once the file named `from` in the working folder is named
                                                    // `to` there (a file of that name replaced)
  std::ptrdiff_t (*link_target)(const char* path, char* target, std::size_t size);  // bytes of the path that the
                                       // symbolic link `path` holds, put in `target` (never more than `size`);
                                       // -1 with errno: EINVAL for no link, ENOSYS where the system shows none
  int (*remove_as_seen)(const char* path, const FileStatus* seen);  // 0 once the name `path`, while it was still
                                       // the folder's own regular file that `seen` tells unchanged (unchanged_since),
                                       // is gone from the folder; kNotAsSeen when it reaches anything else, left as
                                       // it is; kNoSuchName; -1 with errno when the system refuses the removal of
                                       // that file
};

/// The byte of the dictionary that runs lock to hold their folder, as both builds name it: far past any byte a file
/// of the run holds or a read asks for, so the lock never stands in the way of a read or a write (Windows enforces
/// locks on them), and within what every system numbers (a signed 64-bit offset).
constexpr std::int64_t kHoldByte = std::int64_t{1} << 62;

/// A rename of letter case alone to `to` passes through the name kRenamingPrefix + `to` + kRenamingSuffix, the
/// program's own, so that a run after one killed in between finds where the file was going.
constexpr std::string_view kRenamingPrefix = "halvok-kx-renaming-";
constexpr std::string_view kRenamingSuffix = ".tmp";
/// Puts in `passing` the name a rename of letter case alone to `to` passes through; false, errno ENAMETOOLONG, when
/// that name would be longer than kNameMax.
bool renaming_name(const char* to, char (&passing)[kNameMax + 1]);

/// Bytes a pipe that waited writable takes in one write without blocking.
extern const std::size_t kPipeChunk;

/// Whether a signal that lands in a write makes it return at once, what it wrote so far counted (POSIX, the
/// handlers set without SA_RESTART); a Windows console event leaves the write running.
extern const bool kSignalsEndWrites;

/// The signals the layer acts on: every one whose default action ends the process. A platform
/// catches those it has.
enum class Signal : unsigned char {
  kInterrupt,       // Ctrl-C
  kTerminate,       // a termination request
  kFloatingPoint,   // a floating-point exception
  kAbort,           // abort()
  kHangup,          // the terminal or session went away
  kQuit,            // the quit key
  kUser1,           // the first signal left to users
  kUser2,           // the second
  kAlarm,           // a timer's alarm
  kCpuLimit,        // the limit on processor time reached
  kVirtualTimer,    // a virtual timer expired
  kProfilingTimer,  // a profiling timer expired
};
constexpr int kSignalCount = 12;  // the values of Signal

/// Runs when a signal arrives: which one, whether it was sent from outside the process, and whether it was typed at
/// the controlling terminal (an interrupt or quit key), which then echoed the key and dropped the output not yet shown.
using SignalHandler = void (*)(Signal signal, bool from_outside, bool typed);

struct ProcessCalls {
  bool (*is_ignored)(Signal signal);                          // ignored since before the program began
  int (*catch_signal)(Signal signal, SignalHandler handler);  // 0 once set; a call it interrupts fails, EINTR
  const char* (*description)(Signal signal);                  // the platform's usual words for it, null if none
  void (*ignore_broken_pipe)();                               // a write to a pipe nobody reads fails, EPIPE
  void (*ignore_size_limit)();                                // a write past the limit on file sizes fails, EFBIG
  int (*at_exit)(void (*function)());                         // 0 once `function` is set to run at a normal end
  void (*exit)(int status);                                   // ends the process at once; never returns
};

/// The calls in use; the real system's unless a test replaced some.
extern OsCalls os;
extern ProcessCalls process;

/// The real system's calls, the empty handle's among them, for a test to restore or to wrap.
extern const OsCalls kSystemCalls;
extern const ProcessCalls kSystemProcess;

}  // namespace records

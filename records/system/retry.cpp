#include "records/system/retry.hpp"

#include "records/system/patience.hpp"

#include <cerrno>


namespace records {

int open_file(const char* path, OpenMode mode) {
  for (;;) {
    const int handle = os.open(path, mode);
    if (handle >= 0 || errno != EINTR) return handle;
    act_on_signal();
  }
}

std::ptrdiff_t read_some(int handle, void* buffer, std::size_t count) {
  for (;;) {
    const std::ptrdiff_t r = os.read(handle, buffer, count);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

std::ptrdiff_t write_some(int handle, const void* bytes, std::size_t count, std::int64_t position,
                          const ConsoleWrite* console) {
  for (;;) {
    if (console != nullptr && watch.dying == 0) {
      // From here until the write returns, a signal ends the run from its handler.
      watch.blocked = console;
      if (watch.pending != 0) {
        watch.blocked = nullptr;
        // A signal that came before the write began: on the terminal the notice goes to, the
        // caller ends the run with these bytes dropped, so the notice is what it shows last.
        if (console->on_error_terminal) {
          errno = EINTR;
          return -1;
        }
        act_on_signal();
        watch.blocked = console;
      }
    }
    const std::ptrdiff_t r = os.write(handle, bytes, count, position);
    const int error = errno;
    watch.blocked = nullptr;
    if (r >= 0) return r;
    if (error == EAGAIN) {
      // A full non-blocking handle: wait for room, within the way out's patience when dying.
      if (!(watch.dying != 0 ? wait_patiently(handle) : wait_writable(handle, -1))) {
        errno = watch.dying != 0 ? ETIMEDOUT : error;
        return -1;
      }
      continue;
    }
    if (error != EINTR) {
      errno = error;
      return -1;
    }
    // A write to the terminal that a signal ended before it took a byte (records/ending.cpp): the
    // caller ends the run, its bytes dropped as when it ends from the handler.
    if (console != nullptr && console->on_error_terminal && watch.pending != 0 && watch.dying == 0) {
      errno = EINTR;
      return -1;
    }
    act_on_signal();
  }
}

std::int64_t seek_file(int handle, std::int64_t position) {
  for (;;) {
    const std::int64_t r = os.seek(handle, position, SeekFrom::kStart);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

std::int64_t offset_of(int handle) {
  for (;;) {
    const std::int64_t r = os.seek(handle, 0, SeekFrom::kCurrent);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int status_of(int handle, FileStatus* status) {
  for (;;) {
    const int r = os.status(handle, status);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

std::int64_t regular_size(int handle) {
  FileStatus status;
  return status_of(handle, &status) == 0 && status.kind == FileKind::kRegular ? status.size : -1;
}

int kind_of_path(const char* path, FileKind* kind) {
  for (;;) {
    const int r = os.path_kind(path, kind);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

bool file_exists(const char* path) { return os.exists(path); }

int open_folder_listing() {
  for (;;) {
    const int handle = os.open_folder();
    if (handle >= 0 || errno != EINTR) return handle;
    act_on_signal();
  }
}

int next_folder_name(int folder, FolderName* entry) {
  for (;;) {
    const int r = os.next_name(folder, entry);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int close_folder_listing(int folder) { return os.close_folder(folder) != 0 && errno != EINTR ? -1 : 0; }

int status_of_name(const char* path, FileStatus* status) {
  for (;;) {
    const int r = os.name_status(path, status);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int status_of_path(const char* path, FileStatus* status) {
  for (;;) {
    const int r = os.path_status(path, status);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

std::ptrdiff_t target_of_link(const char* path, char* target, std::size_t size) {
  for (;;) {
    const std::ptrdiff_t r = os.link_target(path, target, size);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}


int remove_as_seen(const char* path, const FileStatus& seen) {
  for (;;) {
    const int r = os.remove_as_seen(path, &seen);
    if (r >= 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int rename_name(const char* from, const char* to) {
  for (;;) {
    const int r = os.rename(from, to);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int cut_file(int handle, std::int64_t length) {
  for (;;) {
    const int r = os.truncate(handle, length);
    if (r == 0 || errno != EINTR) return r;
    act_on_signal();
  }
}

int close_file(int handle) {
  return os.close(handle) != 0 && errno != EINTR ? -1 : 0;
}

bool wait_writable(int handle, int timeout_ms) {
  for (;;) {
    const int r = os.wait_writable(handle, timeout_ms);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
    act_on_signal();
  }
}

}  // namespace records

// Test helper for Windows: holds a file the way another program may hold it, until told to let
// go, so that a run meets the reason Windows gives for it.
//
//   hold-file.exe HOW FILE
//
// HOW is "share-none" (open with no sharing at all), "share-read" (open sharing reading
// only), "map" (open sharing everything and map a view of it into memory, as an editor or a
// viewer may) or "lock" (open sharing everything and lock all its bytes). Once the file is
// held, the line "held" goes to standard output; the file is let go when standard input ends.
// Exit status 0 after letting go, 126 when the file could not be held.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "hold-file: %s failed, error %lu\n", what, GetLastError());
  return 126;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold-file.exe share-none|share-read|map|lock FILE\n");
    return 126;
  }
  const char* how = argv[1];
  if (std::strcmp(how, "share-none") != 0 && std::strcmp(how, "share-read") != 0 && std::strcmp(how, "map") != 0 &&
      std::strcmp(how, "lock") != 0) {
    std::fprintf(stderr, "hold-file: no such way to hold a file: %s\n", how);
    return 126;
  }
  const DWORD share = std::strcmp(how, "share-none") == 0   ? 0
                      : std::strcmp(how, "share-read") == 0 ? FILE_SHARE_READ
                                                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("CreateFile");
  HANDLE mapping = nullptr;
  void* view = nullptr;
  if (std::strcmp(how, "map") == 0) {
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return fail("CreateFileMapping");
    view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return fail("MapViewOfFile");
  } else if (std::strcmp(how, "lock") == 0) {
    OVERLAPPED from = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from)) {
      return fail("LockFileEx");
    }
  }
  std::printf("held\n");
  std::fflush(stdout);
  char rest[256];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &got, nullptr) && got > 0) {
  }
  if (view != nullptr) UnmapViewOfFile(view);
  if (mapping != nullptr) CloseHandle(mapping);
  CloseHandle(file);
  return 0;
}

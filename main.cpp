// The program's entry. "--help" and "--version" print their text and end without touching a
// file; every other argument is ignored, and the conversion runs in the working directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "halvok-kx.hpp"
#include "records/records.hpp"

namespace {

constexpr const char kHelp[] =
    "Usage: halvok-kx\n"
    "  or:  halvok-kx --help | --version\n"
    "Turn the dictionary halvok-kx.txt into a static web site.\n"
    "\n"
    "Reads halvok-kx.txt (a header line and 26404 entry lines in fixed columns) from\n"
    "the working directory and writes there one page KEY.htm per character key, the\n"
    "index cindex.html and the scratch file filename.txt; a missing halvok-kx.txt is\n"
    "created empty.\n"
    "Standard output shows how many entry lines are left to write.\n"
    "Any other argument is ignored.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the name and version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  every file is complete\n"
    "  1  interrupted (Ctrl-C) or asked to terminate\n"
    "  2  a failure, described on standard error\n"
    "\n"
#ifdef _WIN32
    "Full manual: halvok-kx-manual.txt, beside halvok-kx.exe in its zip\n";
#else
    "Full manual: man halvok-kx\n";
#endif

constexpr const char kVersion[] =
    "halvok-kx " HALVOK_VERSION "\n"
    "Copyright (c) 2026 the halvok-kx authors\n"
    "License MIT: you may use, copy, change and pass it on.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes `text` to standard output: 0, or after a failed write a diagnostic and the failure status.
int answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "halvok-kx: cannot write to standard output: %s\n", std::strerror(error));
  return records::kFailureStatus;
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--") break;  // what follows is not an option
    if (argument == "--help") return answer(kHelp);
    if (argument == "--version") return answer(kVersion);
  }
  return halvok::run();
}

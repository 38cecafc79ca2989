// The program's entry. "--help" (or "-h", and on Windows "/?" or "-?") and "--version" print
// their text and end without touching a file. One argument that names a folder, or a file
// named halvok-kx.txt, makes that folder the working directory, so a dictionary dropped on the
// program converts where it lies; any other argument, or more than one, is refused before
// anything is opened. The conversion runs in the working directory, unless that cannot be the
// one meant (on Windows, the Windows folder): then nothing is done, with no folder given or with
// one given by a path read against the working directory. With "--prune" it then removes the
// stale pages; with "--quiet" nothing goes to standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entry/command_line.hpp"
#include "conversion/halvok-kx.hpp"
#include "entry/console.hpp"
#include "entry/main_os.hpp"
#include "records/records.hpp"

namespace {

constexpr const char kHelp[] =
    "Usage: halvok-kx [--prune] [--quiet] [FOLDER | PATH/halvok-kx.txt]\n"
    "  or:  halvok-kx --check [--prune] [--quiet] [FOLDER | PATH/halvok-kx.txt]\n"
#ifdef _WIN32
    "  or:  halvok-kx --help | -h | /? | --version\n"
#else
    "  or:  halvok-kx --help | -h | --version\n"
#endif
    "Turn the dictionary halvok-kx.txt into a static web site.\n"
    "\n"
    "Reads halvok-kx.txt (a header line and 26404 entry lines in fixed columns) and\n"
    "writes beside it one page KEY.htm per character key, the index cindex.html and\n"
    "the scratch file filename.txt, all in one folder: the working directory, the\n"
    "FOLDER given, or the folder of the halvok-kx.txt given (as when the dictionary\n"
    "is dropped on the program); a missing halvok-kx.txt is created empty.\n"
    "Standard output shows how many entry lines are left to write (with --quiet,\n"
    "nothing).\n"
    "\n"
    "A stale page is a page of a key no longer in halvok-kx.txt: a regular file\n"
    "(never a link or a folder) named as a page, five bytes then .htm, that no key\n"
    "of this run names and that holds a page as halvok-kx writes it (its header\n"
    "line, the title of its own key, the page end line last). After a complete\n"
    "run, one line on standard error names the stale pages; nothing is removed.\n"
    "With --prune, each is removed after a complete run, one line for each; no\n"
    "other file is ever removed.\n"
    "Any other argument, or more than one, is refused with status 2.\n"
#ifdef _WIN32
    "In a console window of its own (started by a double click or a drop), it asks\n"
    "for a key press at the end and waits for one, at most a minute.\n"
#endif
    "\n"
    "  --prune     after a complete run, remove the stale pages\n"
    "  -q, --quiet write nothing on standard output (no progress lines; with --check\n"
    "              neither its lines nor its last one: the status is the answer);\n"
    "              diagnostics, notes and the exit status stay as they are\n"
    "  --check     write nothing; list each file a run would change (create, write,\n"
    "              cut, and with --prune the stale pages), then \"up to date\" or how\n"
    "              many would change; status 0 when up to date, 1 when a run would\n"
    "              change a file, 2 on trouble\n"
    "  -h, --help  show this help and exit\n"
#ifdef _WIN32
    "  /?, -?      the same as --help\n"
#endif
    "  --version   show the name and version and exit\n"
    "  --          what follows is the folder or path, even if it begins with '-'\n"
    "A long option may be shortened to a start of its name that no other shares:\n"
    "--ch is --check. No option takes a value: --prune=yes is refused.\n"
    "A mistyped option is refused naming the nearest: --chek, did you mean --check?\n"
    "\n"
    "Exit status:\n"
    "  0  every file is complete\n"
    "  1  interrupted (Ctrl-C) or asked to terminate\n"
    "  2  a failure or a refused argument, described on standard error\n"
    "\n"
#ifdef _WIN32
    "Full manual: halvok-kx-manual.txt, beside halvok-kx.exe in its zip\n"
#else
    "Full manual: man halvok-kx\n"
#endif
    "Report bugs to: maintainers@halvok-kx.org\n";

constexpr const char kVersion[] =
    "halvok-kx " HALVOK_VERSION "\n"
    "Copyright (c) 2026 the halvok-kx authors\n"
    "License MIT: you may use, copy, change and pass it on.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr std::string_view kDictionary = "halvok-kx.txt";

// Writes `text` to standard output: 0, or after a failed write a diagnostic and the failure status.
int answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  entry_console::say(std::string("halvok-kx: cannot write to standard output: ") + std::strerror(error));
  return records::kFailureStatus;
}

// Refuses the command line: one line that says why and what the program takes.
int refuse(const std::string& why) {
  entry_console::say("halvok-kx: " + why +
                     "; it takes a folder or a path to halvok-kx.txt, or no argument (see halvok-kx --help)");
  return records::kFailureStatus;
}

// Makes the folder `path` names the working directory: 0, or the refusal or failure status. A
// folder is entered whatever its name; a path that ends in halvok-kx.txt (as the system reads
// it) and is no folder names the dictionary, whose folder is entered; a stream of a file is
// refused. Names are written as given.
int go_to(const std::string& path) {
  if (main_os::names_a_stream(path)) {
    return refuse("'" + path + "' names a stream of a file, which is neither a folder nor a file named halvok-kx.txt");
  }
  const main_os::Entered whole = main_os::enter_folder(path);
  if (whole.done) return 0;
  std::size_t name_start = path.size();
  while (name_start > 0 && !main_os::is_separator(path[name_start - 1])) --name_start;
  if (name_start == 0) name_start = main_os::drive_length(path);
  std::string folder = path;
  main_os::Entered entered = whole;
  if (main_os::same_file_name(std::string_view(path).substr(name_start), kDictionary)) {
    folder = path.substr(0, name_start);  // the separator stays: "/" stays the root
    if (folder.empty()) return 0;          // the working directory's own halvok-kx.txt
    entered = main_os::enter_folder(folder);
  }
  if (entered.done) return 0;
  if (entered.not_a_folder) {
    return refuse("'" + path + "' is neither a folder nor a file named halvok-kx.txt");
  }
  entry_console::say("halvok-kx: cannot enter the folder '" + folder + "': " + entered.reason);
  return records::kFailureStatus;
}

// The command line's answer, or the conversion's status.
int run_command_line(const std::vector<std::string>& args) {
  const command_line::Decision decision = command_line::decide(args);
  switch (decision.action) {
    case command_line::Action::kHelp: return answer(kHelp);
    case command_line::Action::kVersion: return answer(kVersion);
    case command_line::Action::kRefuse:
      if (decision.argument.empty()) return refuse(decision.reason);
      if (decision.note.empty()) return refuse(decision.reason + " '" + decision.argument + "'");
      return refuse(decision.reason + " '" + decision.argument + "' (" + decision.note + ")");
    case command_line::Action::kGoTo:
      // A path that is not read from a root alone is read against the working directory, which must be the one meant.
      if (!main_os::fully_qualified(decision.argument)) {
        if (const std::string why = main_os::unmeant_working_directory(); !why.empty()) {
          entry_console::say("halvok-kx: " + why + ", against which '" + decision.argument +
                             "' would be read; nothing was done: give the folder's full path as the argument (see"
                             " halvok-kx --help)");
          return records::kFailureStatus;
        }
      }
      if (const int status = go_to(decision.argument); status != 0) return status;
      break;
    case command_line::Action::kRunHere:
      if (const std::string why = main_os::unmeant_working_directory(); !why.empty()) {
        entry_console::say("halvok-kx: " + why + "; nothing was done: give the folder as the argument (see halvok-kx --help)");
        return records::kFailureStatus;
      }
      break;
  }
  halvok::Options options;
  options.prune = decision.prune;
  options.check = decision.check;
  options.quiet = decision.quiet;
  return halvok::run(options);
}

}  // namespace

int main(int argc, char** argv) {
  main_os::note_own_console();
  const int status = run_command_line(main_os::arguments(argc, argv));
  main_os::wait_on_own_console();
  return status;
}

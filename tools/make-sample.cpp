// make-sample [--euc-jp] [DIR]: writes a sample dictionary to DIR/halvok-kx.txt and the read-me
// page halvok_readme.htm beside it (DIR defaults to "."), replacing any existing files. The
// dictionary is in UTF-8, or with --euc-jp the Japanese one in EUC-JP. Exit status 0 on
// success, 1 on any failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/sample.hpp"

namespace {

int fail(const std::string& path, int error) {
  std::fprintf(stderr, "make-sample: %s: %s\n", path.c_str(), std::strerror(error));
  return 1;
}

// Writes `text` to `path`, replacing it; 0 on success, else the reason, already reported.
int write_whole(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(path, errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      const int error = written < 0 ? errno : EIO;
      ::close(fd);
      return fail(path, error);
    }
    done += static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) return fail(path, errno);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool euc_jp = false;
  int next = 1;
  if (next < argc && std::string_view(argv[next]) == "--euc-jp") {
    euc_jp = true;
    ++next;
  }
  if (argc - next > 1 || (next < argc && argv[next][0] == '-')) {
    std::fputs("usage: make-sample [--euc-jp] [DIR]\n", stderr);
    return 1;
  }
  std::string folder = next < argc && argv[next][0] != '\0' ? argv[next] : ".";
  if (folder.back() != '/') folder += '/';

  const std::string text = euc_jp ? sample::euc_jp_dictionary_text() : sample::dictionary_text();
  if (write_whole(folder + "halvok-kx.txt", text) != 0) return 1;
  return write_whole(folder + "halvok_readme.htm", sample::readme_text());
}

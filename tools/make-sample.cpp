// make-sample [DIR]: writes the sample dictionary to DIR/halvok-kx.txt (DIR defaults to "."),
// replacing any existing file. Exit status 0 on success, 1 on any failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample.hpp"

namespace {

int fail(const std::string& path, int error) {
  std::fprintf(stderr, "make-sample: %s: %s\n", path.c_str(), std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fputs("usage: make-sample [DIR]\n", stderr);
    return 1;
  }
  std::string path = argc == 2 && argv[1][0] != '\0' ? argv[1] : ".";
  if (path.back() != '/') path += '/';
  path += "halvok-kx.txt";

  const std::string text = sample::dictionary_text();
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

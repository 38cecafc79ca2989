#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is missing.
# Usage: scripts/setup-tools.sh [build|windows|test|bench]
#   build    what a plain build needs: g++, cmake and make
#   bench    what bench/run.sh needs besides a plain build: strace, GNU time, valgrind (the heap
#            allocations and, by callgrind, the instruction counts) and script(1); not part of test,
#            whose runs use none of them but strace
#   windows  also what the Windows cross-build and its tests need: MinGW-w64, Wine, GoogleTest's
#            sources, groff for the manual in the zip
#   test     also what scripts/test.sh needs: GoogleTest, clang for the fuzzers, the fault
#            suite's tools, an exFAT image through FUSE, the manual page check, the package check
#            and the browser test, and everything of windows
#
# Packages are installed without the packages they only recommend (--no-install-recommends).
# What that leaves out, and why the tests do without it:
#   chromium's fonts-liberation, upower, udev, libgl1-mesa-dri, notification-daemon and
#     printer setup: the test runs the headless shell, which draws in software, and Latin
#     text gets fonts-dejavu-core through fontconfig-config's dependency;
#   wine64's wine32 (a 32-bit half: the Windows build is 64-bit) and libwine's fonts, X, GL,
#     sound, printing, Kerberos and GnuTLS libraries: a console program under Wine opens no
#     window and uses none of them;
#   clang's llvm-14-dev and python3, g++'s libc-devtools and manpages-dev, npm's git and
#     node-tap, nodejs-doc: nothing here uses them (a fuzz crash is reported unsymbolized
#     unless llvm-symbolizer is installed).
# And what it leaves out that the tests do need, so it is named below: fontconfig (fc-list,
# only recommended by the CJK font), file and dpkg-dev (dpkg-shlibdeps), which cpack's DEB
# generator runs to find the package's dependencies.
#
# The output of apt-get and npm goes to a log file, shown only when they fail.
set -euo pipefail
want=${1:-build}
case $want in
  build | windows | test | bench) ;;
  *) echo "usage: scripts/setup-tools.sh [build|windows|test|bench]" >&2; exit 2 ;;
esac

need=()
# ---- a plain build ----
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)

if [ "$want" = test ]; then
  # ---- the test binary and the fuzzers ----
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v strace >/dev/null || need+=(strace)
  command -v clang++ >/dev/null || need+=(clang)
  dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
  # ---- the fault suite: a private mount namespace, dropped capabilities, immutable files ----
  { command -v unshare && command -v setpriv; } >/dev/null || need+=(util-linux)
  { command -v mount && command -v losetup; } >/dev/null || need+=(mount)
  command -v chattr >/dev/null || need+=(e2fsprogs)
  # ---- a folder that ignores letter case, through FUSE: an exFAT image on a loop device (losetup
  # from mount, above; fusermount comes with exfat-fuse) ----
  command -v mkfs.exfat >/dev/null || need+=(exfatprogs)
  command -v mount.exfat-fuse >/dev/null || need+=(exfat-fuse)
  # ---- the manual page check ----
  command -v man >/dev/null || need+=(man-db)
  command -v groff >/dev/null || need+=(groff-base)
  # ---- the package check: cpack's DEB generator, then lintian ----
  command -v file >/dev/null || need+=(file)
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
  # ---- the browser test: Node.js and npm, Chromium's headless shell, a font with the CJK ideographs ----
  # The headless shell rather than the chromium package: chromium's install script makes it
  # the system's default web browser (x-www-browser), which a test setup has no business doing.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
  [ -n "${HALVOK_CHROMIUM:-}" ] || command -v chromium-headless-shell >/dev/null || command -v chromium >/dev/null ||
    need+=(chromium-headless-shell)
  command -v fc-list >/dev/null || need+=(fontconfig)
  [ -n "$(fc-list :lang=zh family 2>/dev/null)" ] || need+=(fonts-wqy-microhei)
fi
if [ "$want" = bench ]; then
  # ---- the benchmark: system calls, times and peak memory, heap allocations and instruction
  # counts, a run on a pseudo-terminal ----
  command -v strace >/dev/null || need+=(strace)
  [ -x /usr/bin/time ] || need+=(time)
  command -v valgrind >/dev/null || need+=(valgrind)
  command -v script >/dev/null || need+=(bsdutils)
fi
# ---- the Windows cross-build and its runs under Wine ----
# MinGW-w64 with POSIX threads (its C++ library is complete); Wine to run console programs
# headless (wine64, and wine for the launcher); GoogleTest's sources for the cross-built test
# binary; groff for the manual in the zip; flock to make Wine's prefix once when tests start
# in parallel.
if [ "$want" = windows ] || [ "$want" = test ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  command -v wine >/dev/null || need+=(wine)
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  command -v groff >/dev/null || need+=(groff-base)
  command -v flock >/dev/null || need+=(util-linux)
fi

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  log=$(mktemp "${TMPDIR:-/tmp}/halvok-apt.XXXXXX")
  echo "setup-tools: installing ${need[*]}"
  # Waits up to 10 minutes for another apt run to let go of its lock.
  apt=(apt-get -qq -o=Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600)
  if ! { $sudo "${apt[@]}" update && DEBIAN_FRONTEND=noninteractive $sudo "${apt[@]}" install -y --no-install-recommends "${need[@]}"; } \
      >"$log" 2>&1; then
    echo "setup-tools: apt-get failed; its output:" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# The browser test's npm packages, exactly as package-lock.json gives them.
if [ "$want" = test ]; then
  browser="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
  installed="$browser/node_modules/.package-lock.json"
  if [ ! -f "$installed" ] || [ "$browser/package-lock.json" -nt "$installed" ] || [ "$browser/package.json" -nt "$installed" ]; then
    log=$(mktemp "${TMPDIR:-/tmp}/halvok-npm.XXXXXX")
    if ! (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error) >"$log" 2>&1; then
      echo "setup-tools: npm ci failed; its output:" >&2
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
  fi
fi

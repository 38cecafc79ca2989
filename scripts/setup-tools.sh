#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, when it is missing.
# Usage: scripts/setup-tools.sh [build|test]
set -euo pipefail
want=${1:-build}

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
if [ "$want" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v strace >/dev/null || need+=(strace)
  command -v clang++ >/dev/null || need+=(clang)
  dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
  # The fault suite: a private mount namespace, dropped capabilities, immutable files.
  { command -v unshare && command -v setpriv; } >/dev/null || need+=(util-linux)
  command -v mount >/dev/null || need+=(mount)
  command -v chattr >/dev/null || need+=(e2fsprogs)
  # The manual page check.
  command -v man >/dev/null || need+=(man-db)
  command -v groff >/dev/null || need+=(groff-base)
  # The browser test: Node.js and npm, Chromium, and a font that holds the CJK ideographs.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
  [ -n "${HALVOK_CHROMIUM:-}" ] || command -v chromium >/dev/null || need+=(chromium)
  command -v fc-list >/dev/null || need+=(fontconfig)
  [ -n "$(fc-list :lang=zh family 2>/dev/null)" ] || need+=(fonts-wqy-microhei)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

# The browser test's npm packages, exactly as package-lock.json gives them.
if [ "$want" = test ]; then
  browser="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
  installed="$browser/node_modules/.package-lock.json"
  if [ ! -f "$installed" ] || [ "$browser/package-lock.json" -nt "$installed" ] || [ "$browser/package.json" -nt "$installed" ]; then
    (cd "$browser" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in a Wine prefix of the build's own
# (WINEPREFIX, default build-windows/wine-prefix), made on first use without any dialog.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]; the exit status is the program's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine-prefix}"
export WINEDEBUG=-all
# No Mono or Gecko installer on first run, no window at all.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One maker at a time when tests start in parallel.
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
    wineserver --wait
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"

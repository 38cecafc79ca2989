#!/usr/bin/env bash
# Cross-builds halvok-kx for 64-bit Windows: build-windows/halvok-kx.exe, statically linked,
# and the zip build-windows/halvok-kx-VERSION-win64.zip (the program, the README and the docs/ it links to, the licence, NEWS and the manual).
# Usage: scripts/build-windows.sh [CMAKE OPTIONS...], e.g. -DHALVOK_TESTS=ON -DHALVOK_WERROR=ON
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-tools.sh windows
cmake --no-warn-unused-cli -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DHALVOK_TESTS=OFF "$@" >/dev/null
cmake --build build-windows -j"$(nproc)" >/dev/null
# Nothing but Windows' own DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p build-windows/halvok-kx.exe | sed -n 's/^\s*DLL Name: //p' | sort -u)
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | shell32.dll | ntdll.dll | api-ms-win-*) ;;
    *) echo "build-windows/halvok-kx.exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done
(cd build-windows && cpack -G ZIP >/dev/null)
ls -l build-windows/halvok-kx.exe build-windows/halvok-kx-*-win64.zip | awk '{print $5, $9}'

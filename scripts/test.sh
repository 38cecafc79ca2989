#!/usr/bin/env bash
# Builds halvok-kx with warnings as errors and runs every test, then builds it again
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test once more,
# then cross-builds it for Windows and runs that build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-tools.sh test
jobs=$(nproc)

# Every option is given, so a build folder configured otherwise before (by hand, or with
# the tests off) still builds and runs every test; ctest fails when it finds none.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHALVOK_TESTS=ON -DHALVOK_WERROR=ON -DHALVOK_SANITIZE=OFF
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DHALVOK_TESTS=ON -DHALVOK_WERROR=ON -DHALVOK_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

bash fuzz/run.sh

# The Windows build: the GoogleTest binary under Wine, then whole runs of halvok-kx.exe.
bash scripts/build-windows.sh -DHALVOK_TESTS=ON -DHALVOK_WERROR=ON
# A test process under Wine now and then dies as it starts, before a line of the test (0.01 s, no
# output) on a loaded machine: a failed test is run once more, so only one failing twice fails.
ctest --test-dir build-windows --output-on-failure --no-tests=error -j"$jobs" --repeat until-pass:2
bash tests/windows-runs.sh build-windows build

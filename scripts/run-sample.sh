#!/usr/bin/env bash
# Builds halvok-kx in build-sample/ (a plain build, no tests), writes the sample dictionary and
# its read-me page into sample-site/ and converts the dictionary there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-tools.sh build
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DHALVOK_TESTS=OFF -DHALVOK_SANITIZE=OFF >/dev/null
cmake --build build-sample -j"$(nproc)" >/dev/null
mkdir -p sample-site
build-sample/make-sample sample-site
cd sample-site
../build-sample/halvok-kx >progress.log
tail -n 1 progress.log
echo "The site is in $(pwd); open $(pwd)/cindex.html in a browser (console output: progress.log)."

#!/usr/bin/env bash
# Builds halvok-kx, writes the sample dictionary into sample-site/ and converts it there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-tools.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHALVOK_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
mkdir -p sample-site
build/make-sample sample-site
cd sample-site
../build/halvok-kx >progress.log
tail -n 1 progress.log
echo "The site is in $(pwd); open $(pwd)/cindex.html in a browser (console output: progress.log)."

#!/usr/bin/env bash
# Builds the fuzz targets with clang++ (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for a bounded time, starting from the seeds in fuzz/seeds/.
# Exits non-zero when a target finds a crash; the input that caused it is kept in build-fuzz/.
# Usage: bash fuzz/run.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build-fuzz
mkdir -p "$out"

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all -I.)
# Every source of the record layer but the Windows side of the seam.
mapfile -t layer < <(ls records/*.cpp records/*/*.cpp | grep -v '^records/system/os_windows[^/]*\.cpp$')
# The program that the whole-run target starts, with the sanitizers but without the fuzzer.
version=$(sed -n 's/^project(halvok-kx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
clang++ "${flags[@]}" -DHALVOK_VERSION="\"$version\"" -o "$out/halvok-kx" "${layer[@]}" conversion/*.cpp \
  entry/command_line.cpp entry/console.cpp entry/main.cpp entry/main_posix.cpp
clang++ "${flags[@]}" -fsanitize=fuzzer -o "$out/reader-fuzz" fuzz/reader_fuzz.cpp "${layer[@]}"
clang++ "${flags[@]}" -fsanitize=fuzzer -DHALVOK_KX_PROGRAM="\"$PWD/$out/halvok-kx\"" -o "$out/run-fuzz" fuzz/run_fuzz.cpp

status=0
for target in reader run; do
  corpus=$(mktemp -d)
  cp fuzz/seeds/"$target"/* "$corpus"/
  log="$out/$target-fuzz.log"
  if "$out/$target-fuzz" -max_total_time="$seconds" -timeout=60 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$out/$target-" "$corpus" >"$log" 2>&1; then
    echo "$target-fuzz: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') inputs, no crash"
    grep '^whole runs:' "$log" || true
  else
    echo "$target-fuzz found a crash:"
    tail -n 60 "$log"
    status=1
  fi
  rm -rf "$corpus"
done
exit $status

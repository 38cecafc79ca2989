#!/usr/bin/env bash
# The benchmark of halvok-kx: what a run costs in system calls, bytes, time and memory,
# on the sample dictionary, in a fresh folder and over the site an earlier run left.
#
# Usage: bash bench/run.sh [--warn-only] [--instructions-only] [RUNS]
#   RUNS                 timed runs of each scenario and pairs of each shape (default 5), after one uncounted
#   --instructions-only  build, then measure only the instructions and page faults (seconds, not minutes)
#   --warn-only          an instruction or page-fault count over its budget is told, but the exit status stays 0
#   HALVOK_KX=PATH       measure that program instead of building this tree (to compare two builds)
#   BENCH_COMPARE="NAME=PATH ..."  also run these builds of halvok-kx (an older commit's, say), each
#                        in turn with halvok-kx and the plain writer in every shape, and count their
#                        instructions and faults beside it; NAME is a word of letters, digits, . _ -
#   BENCH_COUNTER=auto|callgrind|perf  what counts the instructions (default auto: callgrind where
#                        valgrind is installed, else perf stat where the processor's counters can be read)
#   BENCH_KEEP=1         keep the work folder (its path is printed) instead of removing it
#
# Builds a Release halvok-kx and make-sample into build-bench/, writes the sample into a
# temporary folder and measures two scenarios:
#   fresh  every run in a new folder holding only halvok-kx.txt;
#   site   every run over the site an earlier run left, each page, the index and the scratch
#          file first made longer, so the run has to cut every file it rewrites.
# Prints the medians of /usr/bin/time -v, the system calls by kind (strace -f -c) and per page
# begun, the write sizes on each kind of file, a terminal run, the heap allocations
# (valgrind), the instructions of a fresh run and of an unchanged rerun on make-sample's folder
# (callgrind, or perf stat -e instructions:u) with the rerun's minor page faults, and each
# figure against its budget.
# Then it runs halvok-kx side by side with bench/plain-writer.cpp (built here with g++ -O2),
# which writes the same bytes with one open, write, ftruncate and close per file, in seven
# shapes (fresh, rerun, longer, edited, and one key holding every entry: fresh, rerun,
# longer), RUNS alternating pairs each, and prints the medians and their ratio (and halvok-kx
# --check over the site beside the plain writer's rerun); and, from one
# strace run per shape, the calls per page and the files written, cut and left untouched.
# Exit status 0 whatever the other figures; 1 when the build or a run of any program fails, or
# the plain writer's bytes differ from halvok-kx's; 2 when an instruction count or the rerun's
# page faults are over their budget (OVER BUDGET in the report), unless --warn-only.
set -euo pipefail

usage="usage: bash bench/run.sh [--warn-only] [--instructions-only] [RUNS]   (RUNS from 1 to 100, default 5)"
warn_only=0
instructions_only=0
runs=5
for arg in "$@"; do
  case $arg in
    --warn-only) warn_only=1 ;;
    --instructions-only) instructions_only=1 ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) runs=$arg ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 1 ] || [ "$runs" -gt 100 ]; then
  echo "$usage" >&2
  exit 1
fi

case ${BENCH_COUNTER:-auto} in
  auto | callgrind | perf) ;;
  *) echo "bench: BENCH_COUNTER is auto, callgrind or perf, not ${BENCH_COUNTER}" >&2; exit 1 ;;
esac

# The budgets that a machine's noise cannot hide: counted instructions of a whole run on the
# sample (make-sample's folder, standard output to /dev/null), fresh and rerun, and the minor
# page faults of an unchanged rerun. The faults are about 1950: the entry texts alone fill 1250
# pages of 4 KiB. Large pages would make them 3 faults (a rerun under 600), but on a virtual
# machine that hands its free memory back to the host a large page often comes back cold and
# costs more than the faults it saves, so the program asks for none (conversion/halvok-kx.cpp).
instr_budget=48000000
fault_budget=2100

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
pad_bytes=512   # bytes added to every page, the index and the scratch file before a site run

# ---- tools ----

# What is missing is installed by scripts/setup-tools.sh bench (with apt-get, as root or
# through sudo); where it cannot be, the benchmark goes on without valgrind and script(1).
need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v strace >/dev/null || need+=(strace)
[ -x /usr/bin/time ] || need+=(time)
command -v valgrind >/dev/null || need+=(valgrind)
command -v script >/dev/null || need+=(bsdutils)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; then
    bash "$root/scripts/setup-tools.sh" bench >&2
  else
    echo "missing and cannot install (not root, no sudo): ${need[*]}" >&2
  fi
fi
for tool in strace cmake g++; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is needed" >&2; exit 1; }

# ---- build ----

if [ -n "${HALVOK_KX:-}" ]; then
  program=$(cd "$(dirname "$HALVOK_KX")" && pwd)/$(basename "$HALVOK_KX")
  [ -x "$program" ] || { echo "bench: HALVOK_KX=$HALVOK_KX is not a program" >&2; exit 1; }
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVOK_TESTS=OFF >/dev/null
  cmake --build "$build" --target make-sample -j"$(nproc)" >/dev/null
else
  program="$build/halvok-kx"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVOK_TESTS=OFF >/dev/null
  cmake --build "$build" --target halvok-kx make-sample -j"$(nproc)" >/dev/null
fi
# Other builds to set beside it (BENCH_COMPARE="NAME=PATH ..."), in the order given.
compare=()
declare -A compare_exe
for item in ${BENCH_COMPARE:-}; do
  name=${item%%=*}
  path=${item#*=}
  if [ "$name" = "$item" ] || ! [[ $name =~ ^[A-Za-z0-9._-]+$ ]] || [ "$name" = halvok-kx ] || [ "$name" = plain ] ||
     [ -n "${compare_exe[$name]:-}" ]; then
    echo "bench: BENCH_COMPARE takes NAME=PATH items, each NAME a new word of letters, digits, . _ - (not halvok-kx or plain): $item" >&2
    exit 1
  fi
  if ! [ -f "$path" ] || ! [ -x "$path" ]; then echo "bench: BENCH_COMPARE: $path is not a program" >&2; exit 1; fi
  compare_exe[$name]=$(cd "$(dirname "$path")" && pwd)/$(basename "$path")
  compare+=("$name")
done
# The yardstick: a plain writer of the same bytes, no layer and no checks.
g++ -std=c++20 -O2 -I"$root" "$root/bench/plain-writer.cpp" "$root/conversion/encoding.cpp" -o "$build/plain-writer"

work=$(mktemp -d "${TMPDIR:-/tmp}/halvok-bench.XXXXXX")
if [ "${BENCH_KEEP:-0}" = 1 ]; then
  echo "work folder: $work" >&2
else
  trap 'rm -rf "$work"' EXIT
fi
logs="$work/logs"
mkdir -p "$logs" "$work/sample"
"$build/make-sample" "$work/sample"
dictionary="$work/sample/halvok-kx.txt"

# ---- helpers ----

# more_than_notes FILE: whether FILE, a run's standard error, holds a line other than a note
# (the sample's long lines are told in notes after a complete run).
more_than_notes() { grep -q -v '^note: ' "$1"; }

# run_in DIR LOG [WRAPPER ...]: runs the program in DIR, stdout to LOG.out, stderr to LOG.err;
# ends the benchmark when the program fails or writes to stderr more than its notes.
run_in() {
  local dir=$1 log=$2
  shift 2
  local status=0
  (cd "$dir" && exec "$@" "$program" >"$log.out" 2>"$log.err") || status=$?
  if [ "$status" -ne 0 ] || more_than_notes "$log.err"; then
    echo "bench: the program failed in $dir (status $status); its standard error:" >&2
    cat "$log.err" >&2
    exit 1
  fi
}

fresh_folder() {  # fresh_folder DIR: a new folder holding only the dictionary
  rm -rf "$1"
  mkdir -p "$1"
  cp "$dictionary" "$1/halvok-kx.txt"
}

pad_site() {  # pad_site DIR: makes every file the run rewrites longer than it will write it
  local f padding
  padding=$(printf '%*s' "$pad_bytes" '' | tr ' ' '#')
  for f in "$1"/*.htm "$1/cindex.html" "$1/filename.txt"; do
    printf '%s\n' "$padding" >>"$f"
  done
}

pages_of() {  # pages_of DIR: pages begun, as the index's link lines
  grep -c '^<a href="[^"]*\.htm">&#' "$1/cindex.html" || true
}

median() {  # the median of the numbers on standard input
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# time_figures FILE: "wall user sys rss_kib" from a /usr/bin/time -v report.
time_figures() {
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time \(seconds\)/ { u = $2 }
    /System time \(seconds\)/ { s = $2 }
    /Maximum resident set size/ { r = $2 }
    END { printf "%s %s %s %s\n", w, u, s, r }' "$1"
}

# ---- instructions and page faults ----

# The one figure a shared machine's noise cannot move: the instructions a whole run executes,
# counted by callgrind (exact from run to run; about a second a run on the sample) or by the
# processor's counter through perf stat (where the machine lets it be read: a virtual machine
# often does not, and perf then says <not supported>). The two count differently (valgrind's
# simulated processor makes the C library choose other string routines), so the budget is set
# in callgrind's count, and auto prefers it.
perf_counts() {  # perf_counts: whether perf stat reads the instruction counter here
  command -v perf >/dev/null || return 1
  local out
  out=$(perf stat -x, -e instructions:u -- true 2>&1 >/dev/null) || return 1
  [[ $(printf '%s\n' "$out" | awk -F, '$3 ~ /^instructions/ { print $1; exit }') =~ ^[0-9]+$ ]]
}
counter=none
counter_note="no valgrind, and perf stat reads no instruction counter here"
case ${BENCH_COUNTER:-auto} in
  auto)
    if command -v valgrind >/dev/null; then counter=callgrind
    elif perf_counts; then counter=perf; fi ;;
  callgrind) command -v valgrind >/dev/null && counter=callgrind || counter_note="no valgrind" ;;
  perf)
    if perf_counts; then counter=perf
    elif command -v valgrind >/dev/null; then
      counter=callgrind
      echo "bench: perf stat reads no instruction counter here; callgrind counts instead" >&2
    fi ;;
esac
case $counter in
  callgrind) counter_desc="valgrind --tool=callgrind, Collected" ;;
  perf) counter_desc="perf stat -e instructions:u" ;;
  none) counter_desc="SKIPPED: $counter_note" ;;
esac

count_instructions() {  # count_instructions EXE DIR LOG: the instructions of one run of EXE in DIR
  local exe=$1 dir=$2 log=$3 status=0 count=""
  case $counter in
    callgrind)
      (cd "$dir" && exec valgrind --tool=callgrind --callgrind-out-file="$log.callgrind" --log-file="$log.vg" \
         "$exe" >/dev/null 2>"$log.err") || status=$?
      count=$(awk '/Collected : / { print $NF; exit }' "$log.vg") ;;
    perf)
      (cd "$dir" && exec perf stat -x, -e instructions:u -o "$log.perf" -- "$exe" >/dev/null 2>"$log.err") || status=$?
      count=$(awk -F, '$3 ~ /^instructions/ { print $1; exit }' "$log.perf") ;;
  esac
  if [ "$status" -ne 0 ] || more_than_notes "$log.err" || ! [[ $count =~ ^[0-9]+$ ]]; then
    echo "bench: $exe failed under $counter in $dir (status $status); its standard error:" >&2
    cat "$log.err" >&2
    exit 1
  fi
  echo "$count"
}
minor_faults() {  # minor_faults EXE DIR LOG: the minor page faults of one run of EXE in DIR
  local exe=$1 dir=$2 log=$3 status=0
  (cd "$dir" && exec /usr/bin/time -f %R -o "$log.time" "$exe" >/dev/null 2>"$log.err") || status=$?
  if [ "$status" -ne 0 ] || more_than_notes "$log.err"; then
    echo "bench: $exe failed in $dir (status $status); its standard error:" >&2
    cat "$log.err" >&2
    exit 1
  fi
  tail -n 1 "$log.time"
}

# measure_instructions NAME EXE: in a copy of make-sample's folder (the dictionary and its
# read-me page), the instructions of a fresh run and of an unchanged rerun over the site it left;
# then the minor page faults of RUNS reruns there and of RUNS fresh runs, each after an uncounted one.
declare -A instr_fresh instr_rerun faults_fresh faults_rerun
measure_instructions() {
  local name=$1 exe=$2 dir="$work/instr.$1" i f
  rm -rf "$dir"
  cp -a "$work/sample" "$dir"
  if [ "$counter" != none ]; then
    instr_fresh[$name]=$(count_instructions "$exe" "$dir" "$logs/instr.$name.fresh")
    instr_rerun[$name]=$(count_instructions "$exe" "$dir" "$logs/instr.$name.rerun")
  else
    instr_fresh[$name]=-
    instr_rerun[$name]=-
    minor_faults "$exe" "$dir" "$logs/instr.$name.fresh" >/dev/null   # the site the reruns go over
  fi
  : >"$logs/instr.$name.rerun.faults"
  for ((i = 0; i <= runs; i++)); do
    f=$(minor_faults "$exe" "$dir" "$logs/instr.$name.rerun.$i")
    [ "$i" -eq 0 ] || echo "$f" >>"$logs/instr.$name.rerun.faults"
  done
  : >"$logs/instr.$name.fresh.faults"
  for ((i = 0; i <= runs; i++)); do
    rm -rf "$dir.fresh"
    cp -a "$work/sample" "$dir.fresh"
    f=$(minor_faults "$exe" "$dir.fresh" "$logs/instr.$name.fresh.$i")
    [ "$i" -eq 0 ] || echo "$f" >>"$logs/instr.$name.fresh.faults"
  done
  rm -rf "$dir.fresh"
  faults_rerun[$name]=$(median <"$logs/instr.$name.rerun.faults")
  faults_fresh[$name]=$(median <"$logs/instr.$name.fresh.faults")
}
measure_all_instructions() {
  local name
  measure_instructions halvok-kx "$program"
  for name in "${compare[@]}"; do measure_instructions "$name" "${compare_exe[$name]}"; done
}

over_budget=()
budget_verdict() {  # budget_verdict VALUE LIMIT: PASS, or OVER BUDGET; SKIPPED when there is no value
  if [ "$1" = - ]; then echo SKIPPED
  else awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "PASS" : "OVER BUDGET" }'; fi
}
print_instructions() {
  local name
  echo
  echo "instructions ($counter_desc) of whole runs in a copy of make-sample's folder (the sample"
  echo "dictionary and its read-me page), standard output to /dev/null: a fresh run, then an unchanged rerun"
  echo "over the site it left; minor page faults (/usr/bin/time), medians of $runs runs after an uncounted one"
  printf '%-15s %14s %14s %13s %13s\n' program fresh_instr rerun_instr fresh_faults rerun_faults
  for name in halvok-kx "${compare[@]}"; do
    printf '%-15s %14s %14s %13.0f %13.0f\n' "$name" "${instr_fresh[$name]}" "${instr_rerun[$name]}" \
      "${faults_fresh[$name]}" "${faults_rerun[$name]}"
  done
  printf '%-15s %14s %14s %13s %13s\n' budget "$instr_budget" "$instr_budget" - "$fault_budget"
  for name in "${compare[@]}"; do
    [ "$counter" != none ] || continue
    awk -v n="$name" -v f="${instr_fresh[halvok-kx]}" -v r="${instr_rerun[halvok-kx]}" -v bf="${instr_fresh[$name]}" \
        -v br="${instr_rerun[$name]}" -v q="${faults_rerun[halvok-kx]}" -v bq="${faults_rerun[$name]}" \
      'BEGIN { printf "halvok-kx / %s: instructions fresh %.3f, rerun %.3f; rerun faults %.3f\n", n, f / bf, r / br, (bq > 0) ? q / bq : 0 }'
  done
}
print_instruction_budgets() {  # the budget lines; fills over_budget
  local v line
  for line in "fresh:instructions, fresh run:${instr_fresh[halvok-kx]}:$instr_budget" \
              "rerun:instructions, unchanged rerun:${instr_rerun[halvok-kx]}:$instr_budget" \
              "faults:minor page faults, unchanged rerun:${faults_rerun[halvok-kx]}:$fault_budget"; do
    IFS=: read -r key text value limit <<<"$line"
    v=$(budget_verdict "$value" "$limit")
    [ "$v" != "OVER BUDGET" ] || over_budget+=("$text")
    [ "$key" = faults ] && value=$(printf '%.0f' "$value")
    [ "$key" != faults ] && [ "$counter" != none ] && text="$text ($counter)"
    printf '  %-76s %s\n' "$text: $value <= $limit" "$v"
  done
}
finish() {  # the exit status: 2 when an instruction or fault count is over its budget (unless --warn-only)
  if [ ${#over_budget[@]} -gt 0 ]; then
    if [ "$warn_only" = 1 ]; then
      echo "bench: OVER BUDGET (warning only, --warn-only): $(IFS=';'; echo "${over_budget[*]}")" >&2
    else
      echo "bench: OVER BUDGET: $(IFS=';'; echo "${over_budget[*]}")" >&2
      exit 2
    fi
  fi
  [ "$counter" != none ] || echo "bench: instructions not counted: $counter_note" >&2
  exit 0
}

if [ "$instructions_only" = 1 ]; then
  echo "halvok-kx benchmark, instructions and page faults only; program $program" >&2
  measure_all_instructions
  print_instructions
  echo
  echo "budgets"
  print_instruction_budgets
  finish
fi

# ---- the timed runs ----

# Same bytes: every run's site and console equal those of the first fresh run (the warm-up).
same_bytes=PASS
same_as_reference() {  # same_as_reference DIR STDOUT
  [ -d "$work/fresh.0" ] || return 0
  diff -rq "$work/fresh.0" "$1" >/dev/null || same_bytes="differs: $1"
  cmp -s "$logs/fresh.0.out" "$2" || same_bytes="differs: $2"
}

declare -A pages wall user sys rss rss_max
time_scenario() {  # time_scenario NAME: RUNS timed runs after one warm-up
  local name=$1 i dir
  : >"$logs/$name.times"
  for ((i = 0; i <= runs; i++)); do
    if [ "$name" = fresh ]; then
      dir="$work/fresh.$i"
      fresh_folder "$dir"
    else
      dir="$work/site"
      pad_site "$dir"
    fi
    run_in "$dir" "$logs/$name.$i" /usr/bin/time -v -o "$logs/$name.$i.time"
    [ "$i" -eq 0 ] || time_figures "$logs/$name.$i.time" >>"$logs/$name.times"
    same_as_reference "$dir" "$logs/$name.$i.out"
    if [ "$name" = fresh ] && [ "$i" -gt 0 ]; then rm -rf "$dir"; fi
  done
  wall[$name]=$(awk '{print $1}' "$logs/$name.times" | median)
  user[$name]=$(awk '{print $2}' "$logs/$name.times" | median)
  sys[$name]=$(awk '{print $3}' "$logs/$name.times" | median)
  rss[$name]=$(awk '{print $4 / 1024}' "$logs/$name.times" | median)
  rss_max[$name]=$(awk 'BEGIN { m = 0 } { if ($4 > m) m = $4 } END { print m / 1024 }' "$logs/$name.times")
}

echo "halvok-kx benchmark: $runs timed runs per scenario after one warm-up; program $program" >&2
fresh_folder "$work/site"
run_in "$work/site" "$logs/site.base"   # the earlier run whose site the site runs go over
time_scenario fresh
time_scenario site
pages[fresh]=$(pages_of "$work/fresh.0")
pages[site]=$(pages_of "$work/site")

# ---- system calls ----

# strace_scenario NAME: a counted run (strace -f -c) and a traced run (strace -f -s 0).
strace_scenario() {
  local name=$1 dir="$work/strace.$1"
  for pass in count trace; do
    if [ "$name" = fresh ]; then
      fresh_folder "$dir"
    else
      [ -d "$dir" ] || cp -r "$work/site" "$dir"
      pad_site "$dir"
    fi
    if [ $pass = count ]; then
      run_in "$dir" "$logs/$name.strace" strace -f -c -o "$logs/$name.count"
    else
      run_in "$dir" "$logs/$name.strace" strace -f -s 0 -o "$logs/$name.trace"
    fi
  done
  same_as_reference "$dir" "$logs/$name.strace.out"
  # Output sizes after the traced run, to set against the bytes written.
  cat "$dir"/*.htm | wc -c >"$logs/$name.page_bytes"
  wc -c <"$dir/cindex.html" >"$logs/$name.index_bytes"
  wc -c <"$logs/$name.strace.out" >"$logs/$name.console_bytes"
  wc -l <"$logs/$name.strace.out" >"$logs/$name.console_lines"
  wc -l <"$dir/cindex.html" >"$logs/$name.index_lines"
}
strace_scenario fresh
strace_scenario site

# count_rows FILE: "syscall calls errors" for each row of a strace -c table, "total" included.
count_rows() {
  awk '/^-+ / { sep++; next } sep >= 1 && NF >= 5 && $1 ~ /^[0-9.]+$/ {
         errors = NF == 6 ? $5 : 0; print $NF, $4, errors }' "$1"
}
total_calls() { count_rows "$1" | awk '$1 == "total" { print $2 }'; }
total_errors() { count_rows "$1" | awk '$1 == "total" { print $3 }'; }

# trace_summary FILE: per kind of file, the reads and writes of a strace -f -s 0 trace:
# "class writes bytes small_not_last last files reads read_bytes", where small_not_last counts
# writes under 64 KiB that another write on the same connection followed.
trace_summary() {
  LC_ALL=C awk '
    function classify(name) {
      if (name == "cindex.html") return "index"
      if (name == "filename.txt") return "scratch"
      if (name == "halvok-kx.txt") return "dictionary"
      if (name ~ /\.htm$/) return "page"
      return "other"
    }
    function result(line,   i, r) {
      i = 0
      while (match(substr(line, i + 1), / = -?[0-9]+/)) { r = substr(line, i + RSTART + 3); i += RSTART + RLENGTH - 1 }
      split(r, w, " ")
      return w[1] + 0
    }
    function fd_of(line,   s) { s = substr(line, index(line, "(") + 1); return substr(s, 1, index(s, ",") - 1) + 0 }
    BEGIN { cls[0] = "stdin"; cls[1] = "console"; cls[2] = "stderr" }
    {
      sub(/^[0-9]+ +/, "")
      if ($0 ~ /^openat\(/) {
        r = result($0)
        if (r < 0) next
        s = substr($0, index($0, "\"") + 1); s = substr(s, 1, index(s, "\"") - 1)
        cls[r] = classify(s); files[cls[r]]++; prev[r] = -1
      } else if ($0 ~ /^close\(/) {
        f = fd_of($0); cls[f] = "closed"; prev[f] = -1
      } else if ($0 ~ /^write\(/) {
        f = fd_of($0); r = result($0); c = cls[f]; if (c == "") c = "other"
        if (f in prev && prev[f] >= 0 && prev[f] < 65536) small[c]++
        prev[f] = r; writes[c]++; bytes[c] += r; last[c] = r; seen[c] = 1
      } else if ($0 ~ /^read\(/) {
        f = fd_of($0); r = result($0); c = cls[f]; if (c == "") c = "other"
        reads[c]++; rbytes[c] += r; seen[c] = 1
      }
    }
    END {
      n = split("dictionary page index scratch console stderr other", order, " ")
      for (k = 1; k <= n; k++) { c = order[k]
        printf "%s %d %d %d %d %d %d %d\n", c, writes[c], bytes[c], small[c], last[c], files[c], reads[c], rbytes[c] }
    }' "$1"
}
field_of() {  # field_of SUMMARY CLASS COLUMN
  awk -v c="$2" -v k="$3" '$1 == c { print $k }' "$1"
}
trace_summary "$logs/fresh.trace" >"$logs/fresh.summary"
trace_summary "$logs/site.trace" >"$logs/site.summary"

# ---- the console on a terminal ----

terminal="SKIPPED (no script(1) or no pseudo-terminal)"
term_lines=0
term_writes=0
term_bad=0
if command -v script >/dev/null; then
  fresh_folder "$work/terminal"
  cmd="cd '$work/terminal' && strace -f -s 256 -e trace=write -o '$logs/terminal.trace' '$program' 2>'$logs/terminal.err'"
  if script -qec "$cmd" /dev/null </dev/null >"$logs/terminal.tty" 2>&1 && ! more_than_notes "$logs/terminal.err"; then
    term_lines=$(wc -l <"$logs/fresh.0.out")
    read -r term_writes term_bad < <(awk '{ sub(/^[0-9]+ +/, "") }
      /^write\(1, / { n++; s = $0; sub(/^write\(1, "/, "", s); sub(/", [0-9]+\) += .*$/, "", s)
        k = gsub(/\\n/, "", s); if (k != 1 || $0 !~ /\\n", [0-9]+\) +=/) bad++ }
      END { print n + 0, bad + 0 }' "$logs/terminal.trace")
    if [ "$term_writes" -eq "$term_lines" ] && [ "$term_bad" -eq 0 ]; then terminal=PASS; else terminal=over; fi
  elif more_than_notes "$logs/terminal.err"; then
    echo "bench: the program failed on a terminal; its standard error:" >&2
    cat "$logs/terminal.err" >&2
    exit 1
  fi
fi

# ---- heap allocations ----

# Three dictionaries with the sample's entries: as they are, one key per entry (26404 pages)
# and one key for all (one page). The counts must not follow the entries or the pages.
declare -A allocs
heap="SKIPPED (no valgrind)"
if command -v valgrind >/dev/null; then
  for variant in sample site one-per-entry one-key; do
    dir="$work/heap.$variant"
    if [ $variant = site ]; then
      cp -r "$work/site" "$dir"
      pad_site "$dir"
    else
      fresh_folder "$dir"
    fi
    case $variant in
      one-per-entry) LC_ALL=C awk 'NR == 1 { print; next } { printf "%05d%s\n", NR + 9998, substr($0, 6) }' \
                       "$dictionary" >"$dir/halvok-kx.txt" ;;
      one-key) LC_ALL=C awk 'NR == 1 { print; next } { printf "19968%s\n", substr($0, 6) }' \
                 "$dictionary" >"$dir/halvok-kx.txt" ;;
    esac
    run_in "$dir" "$logs/heap.$variant" valgrind --log-file="$logs/heap.$variant.vg"
    if [ $variant = sample ] || [ $variant = site ]; then same_as_reference "$dir" "$logs/heap.$variant.out"; fi
    allocs[$variant]=$(awk '/total heap usage:/ { for (i = 1; i <= NF; i++) if ($i ~ /^allocs/) { v = $(i - 1); gsub(",", "", v); print v } }' \
                       "$logs/heap.$variant.vg")
    allocs[$variant.pages]=$(pages_of "$dir")
  done
  heap=PASS
  for variant in site one-per-entry one-key; do
    diff=$((allocs[$variant] - allocs[sample]))
    [ "${diff#-}" -le 8 ] || heap=over
  done
  [ "${allocs[sample]}" -lt 100 ] || heap=over
fi

# ---- instructions and page faults, of halvok-kx and of each build of BENCH_COMPARE ----

measure_all_instructions

# ---- side by side with the plain writer ----

# Seven shapes, each run of each program starting from a copy of its own prepared folder
# (cp -a, then the file system synced), made outside the timing:
#   fresh          a new folder holding only the dictionary;
#   rerun          over the site the same program left, same dictionary;
#   longer         that site with every page, cindex.html and filename.txt 512 bytes longer;
#   edited         that site, the dictionary's every 100th entry line changed (key kept);
#   one-key-*      the same three over a dictionary whose entries all share one key (one page).
# The programs run in turn, halvok-kx then the plain writer, one uncounted pair first; each
# run's site and console are checked against the expected ones.
pair_dir="$work/pair"
tpl="$pair_dir/template"
mkdir -p "$tpl"
LC_ALL=C awk 'NR == 1 { print; next } { printf "19968%s\n", substr($0, 6) }' "$dictionary" >"$pair_dir/one-key.txt"
# Every 100th entry line gets a different byte in column 6, the first of its text.
LC_ALL=C awk 'NR > 1 && (NR - 1) % 100 == 0 { c = substr($0, 6, 1) == "~" ? "^" : "~"
                printf "%s%s%s\n", substr($0 "     ", 1, 5), c, substr($0, 7); next } { print }' \
  "$dictionary" >"$pair_dir/edited.txt"
padding=$(printf '%*s' $((pad_bytes - 1)) '' | tr ' ' '#')   # and a line feed: 512 bytes

declare -A exe=([halvok-kx]="$program" [plain]="$build/plain-writer")
for name in "${compare[@]}"; do exe[$name]=${compare_exe[$name]}; done
# In each round halvok-kx, then the builds of BENCH_COMPARE in their order, then the plain writer.
pair_programs=(halvok-kx "${compare[@]}" plain)

# run_prog PROG DIR OUT [WRAPPER ...]: runs PROG in DIR, stdout to OUT; ends the benchmark on a failure.
run_prog() {
  local prog=$1 dir=$2 out=$3 status=0
  shift 3
  (cd "$dir" && exec "$@" "${exe[$prog]}" >"$out" 2>"$out.err") || status=$?
  if [ "$status" -ne 0 ] || more_than_notes "$out.err"; then
    echo "bench: $prog failed in $dir (status $status); its standard error:" >&2
    cat "$out.err" >&2
    exit 1
  fi
}
lengthen() {  # lengthen DIR: every page, the index and the scratch file 512 bytes longer
  local f
  for f in "$1"/*.htm "$1/cindex.html" "$1/filename.txt"; do printf '%s\n' "$padding" >>"$f"; done
}
prepare() {  # prepare TEMPLATE DIR: DIR becomes a copy of TEMPLATE, on disk
  rm -rf "$2"
  cp -a "$1" "$2"
  sync -f "$2"
}

for prog in "${pair_programs[@]}"; do
  for d in sample one-key edited; do
    mkdir -p "$tpl/$prog.$d-fresh"
    case $d in
      sample) cp "$dictionary" "$tpl/$prog.$d-fresh/halvok-kx.txt" ;;
      *) cp "$pair_dir/$d.txt" "$tpl/$prog.$d-fresh/halvok-kx.txt" ;;
    esac
    cp -a "$tpl/$prog.$d-fresh" "$tpl/$prog.$d-site"
    run_prog "$prog" "$tpl/$prog.$d-site" "$logs/pair.$prog.$d.out"
  done
  cp -a "$tpl/$prog.sample-site" "$tpl/$prog.sample-longer"
  lengthen "$tpl/$prog.sample-longer"
  cp -a "$tpl/$prog.one-key-site" "$tpl/$prog.one-key-longer"
  lengthen "$tpl/$prog.one-key-longer"
  cp -a "$tpl/$prog.sample-site" "$tpl/$prog.sample-edited"
  cp "$pair_dir/edited.txt" "$tpl/$prog.sample-edited/halvok-kx.txt"
done
# The plain writer must write exactly what halvok-kx writes.
for d in sample one-key edited; do
  if ! diff -r "$tpl/halvok-kx.$d-site" "$tpl/plain.$d-site" >"$logs/pair.$d.diff" ||
     ! cmp -s "$logs/pair.halvok-kx.$d.out" "$logs/pair.plain.$d.out"; then
    echo "bench: the plain writer's site or console differs from halvok-kx's on the $d dictionary:" >&2
    head -n 20 "$logs/pair.$d.diff" >&2
    cmp "$logs/pair.halvok-kx.$d.out" "$logs/pair.plain.$d.out" >&2 || true
    exit 1
  fi
done
# A build of BENCH_COMPARE may write other bytes (an older one, say): told, not fatal; each of its
# runs is then held to the bytes of its own first run.
declare -A compare_bytes
for name in "${compare[@]}"; do
  compare_bytes[$name]=same
  for d in sample one-key edited; do
    if ! diff -rq "$tpl/halvok-kx.$d-site" "$tpl/$name.$d-site" >/dev/null ||
       ! cmp -s "$logs/pair.halvok-kx.$d.out" "$logs/pair.$name.$d.out"; then
      compare_bytes[$name]="differs from halvok-kx's ($d dictionary)"
    fi
  done
done

# shape name, its prepared folder and the dictionary whose site and console it must end with
shapes=(fresh rerun longer edited one-key-fresh one-key-rerun one-key-longer)
declare -A shape_tpl=([fresh]=sample-fresh [rerun]=sample-site [longer]=sample-longer [edited]=sample-edited
                      [one-key-fresh]=one-key-fresh [one-key-rerun]=one-key-site [one-key-longer]=one-key-longer)
declare -A shape_dict=([fresh]=sample [rerun]=sample [longer]=sample [edited]=edited
                       [one-key-fresh]=one-key [one-key-rerun]=one-key [one-key-longer]=one-key)

check_result() {  # check_result PROG SHAPE DIR OUT: the site and console expected, else noted (or fatal for plain)
  local d=${shape_dict[$2]} ref=halvok-kx
  [ -z "${compare_bytes[$1]:-}" ] || ref=$1   # a build of BENCH_COMPARE: its own first run's bytes
  if diff -rq "$tpl/$ref.$d-site" "$3" >/dev/null && cmp -s "$logs/pair.$ref.$d.out" "$4"; then return 0; fi
  if [ "$1" = plain ]; then
    echo "bench: the plain writer left a wrong site or console in the $2 shape ($3)" >&2
    exit 1
  fi
  if [ "$ref" = halvok-kx ]; then same_bytes="differs: $2 shape"; else compare_bytes[$1]="differs from run to run: $2 shape"; fi
}

declare -A pair_median pair_ratio pair_rss
for shape in "${shapes[@]}"; do
  for prog in "${pair_programs[@]}"; do : >"$logs/pair.$shape.$prog.times"; done
  for ((i = 0; i <= runs; i++)); do
    # Each round begins with the next program, so that every program takes every place in the
    # rounds alike: the place in a round moves a time by as much as a quarter.
    n=${#pair_programs[@]}
    round=()
    for ((k = 0; k < n; k++)); do round+=("${pair_programs[$(((i + k) % n))]}"); done
    for prog in "${round[@]}"; do
      dir="$pair_dir/run"
      prepare "$tpl/$prog.${shape_tpl[$shape]}" "$dir"
      out="$logs/pair.$shape.$prog.$i.out"
      if [ "$i" -eq 0 ]; then   # the warm-up: its peak memory
        run_prog "$prog" "$dir" "$out" /usr/bin/time -f %M -o "$logs/pair.$shape.$prog.rss"
      else
        elapsed=$(cd "$dir" && t0=$EPOCHREALTIME && { "${exe[$prog]}" >"$out" 2>"$out.err" || echo "failed $?" >>"$out.err"; } &&
                  t1=$EPOCHREALTIME && echo $((${t1//[.,]/} - ${t0//[.,]/})))
        if more_than_notes "$out.err"; then
          echo "bench: $prog failed in the $shape shape; its standard error:" >&2
          cat "$out.err" >&2
          exit 1
        fi
        echo "$elapsed" | awk '{ printf "%.6f\n", $1 / 1e6 }' >>"$logs/pair.$shape.$prog.times"
      fi
      check_result "$prog" "$shape" "$dir" "$out"
    done
  done
  for prog in "${pair_programs[@]}"; do
    pair_median[$shape.$prog]=$(median <"$logs/pair.$shape.$prog.times")
  done
  pair_ratio[$shape]=$(awk -v a="${pair_median[$shape.halvok-kx]}" -v b="${pair_median[$shape.plain]}" \
                       'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }')
  pair_rss[$shape]=$(awk '{ print $1 / 1024 }' "$logs/pair.$shape.halvok-kx.rss")
done

# The check: halvok-kx --check over the site an earlier run left (it writes nothing and must
# find it up to date), side by side with the plain writer's rerun of it, the same pairs; and its
# system calls against a rerun's, which it may pass only by one access test a file. A build
# without --check (HALVOK_KX of an older one) skips it.
has_check=0
"${exe[halvok-kx]}" --help 2>/dev/null | grep -q -- --check && has_check=1
check_median=0 check_plain_median=0 check_ratio=- check_calls=- check_rerun_calls=- check_access=0 check_files=0
if [ "$has_check" = 1 ]; then
: >"$logs/check.halvok-kx.times"
: >"$logs/check.plain.times"
for ((i = 0; i <= runs; i++)); do
  for prog in halvok-kx plain; do
    dir="$pair_dir/run"
    prepare "$tpl/$prog.sample-site" "$dir"
    args=()
    [ "$prog" = halvok-kx ] && args=(--check)
    out="$logs/check.$prog.$i.out"
    elapsed=$(cd "$dir" && t0=$EPOCHREALTIME && { "${exe[$prog]}" "${args[@]}" >"$out" 2>"$out.err" || echo "failed $?" >>"$out.err"; } &&
              t1=$EPOCHREALTIME && echo $((${t1//[.,]/} - ${t0//[.,]/})))
    if more_than_notes "$out.err" || { [ "$prog" = halvok-kx ] && [ "$(cat "$out")" != "up to date" ]; }; then
      echo "bench: $prog failed in the check shape; its output and standard error:" >&2
      cat "$out" "$out.err" >&2
      exit 1
    fi
    [ "$i" -gt 0 ] && echo "$elapsed" | awk '{ printf "%.6f\n", $1 / 1e6 }' >>"$logs/check.$prog.times"
  done
done
check_median=$(median <"$logs/check.halvok-kx.times")
check_plain_median=$(median <"$logs/check.plain.times")
check_ratio=$(awk -v a="$check_median" -v b="$check_plain_median" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }')
prepare "$tpl/halvok-kx.sample-site" "$pair_dir/run"
(cd "$pair_dir/run" && strace -f -c -o "$logs/check.count" "${exe[halvok-kx]}" --check >"$logs/check.strace.out" 2>&1) || true
prepare "$tpl/halvok-kx.sample-site" "$pair_dir/run"
(cd "$pair_dir/run" && strace -f -c -o "$logs/check.rerun.count" "${exe[halvok-kx]}" >"$logs/check.rerun.out" 2>&1) || true
check_calls=$(total_calls "$logs/check.count")
check_rerun_calls=$(total_calls "$logs/check.rerun.count")
# A check asks the system whether a run could write each file it opens (one access test a file),
# so that it answers 2 where the run would fail; beside those, it may make no call a rerun does not.
check_access=$(count_rows "$logs/check.count" | awk '$1 == "faccessat" || $1 == "faccessat2" || $1 == "access" { n += $2 } END { print n + 0 }')
check_files=$(( $(find "$pair_dir/run" -maxdepth 1 -type f | wc -l) + 1 ))  # and the folder, for a file to create
fi

# What a run does to each file: strace -f -y shows each descriptor's path. A file is written
# when any write or pwrite on it moved bytes; cut when an ftruncate set a length other than
# its length at that moment (followed from its size before the run, writes, reads and
# seeks), or an open with O_TRUNC emptied it; untouched when its modification time, size and
# bytes are those of before the run. Counted over the outputs: pages, cindex.html, filename.txt.
effects() {  # effects DIR BEFORE AFTER DIFFERING TRACE: "name written cut untouched changed" per output file, tab-separated
  LC_ALL=C awk -v dir="$1/" -v before="$2" -v after="$3" -v differing="$4" '
    BEGIN {
      FS = "\t"
      while ((getline line < before) > 0) { split(line, f, "\t"); size[f[1]] = f[2] + 0; stamp[f[1]] = f[2] " " f[3] }
      while ((getline line < after) > 0) { split(line, f, "\t"); now[f[1]] = f[2] " " f[3] }
      while ((getline line < differing) > 0) changed[line] = 1
      FS = " "
    }
    function result(line,   n, parts) { n = split(line, parts, " = "); return parts[n] + 0 }
    function arg_path(line,   s) { s = substr(line, index(line, "<") + 1); s = substr(s, 1, index(s, ">") - 1)
      return index(s, dir) == 1 ? substr(s, length(dir) + 1) : "" }
    function arg_fd(line) { return substr(line, index(line, "(") + 1) + 0 }
    function last_arg(line,   s, n, parts) { s = line; sub(/\) += .*$/, "", s); n = split(s, parts, ", "); return parts[n] + 0 }
    {
      sub(/^[0-9]+ +/, "")
      call = substr($0, 1, index($0, "(") - 1)
      if (call == "openat" || call == "open" || call == "creat") {
        if (!match($0, /\) += [0-9]+<.*>$/)) next
        s = substr($0, RSTART); s = substr(s, index(s, "=") + 2)
        fd = s + 0; p = substr(s, index(s, "<") + 1); p = substr(p, 1, length(p) - 1)
        if (index(p, dir) != 1) next
        p = substr(p, length(dir) + 1); pos[fd] = 0
        if ($0 ~ /O_TRUNC/) { if (size[p] > 0) cut[p] = 1; size[p] = 0 }
        if ($0 ~ /O_APPEND/) pos[fd] = size[p]
        next
      }
      p = arg_path($0)
      if (p == "") next
      fd = arg_fd($0); r = result($0)
      if (call == "write" || call == "writev") {
        if (r > 0) { written[p] = 1; pos[fd] += r; if (pos[fd] > size[p]) size[p] = pos[fd] }
      } else if (call == "pwrite64" || call == "pwritev" || call == "pwritev2") {
        if (r > 0) { written[p] = 1; e = last_arg($0) + r; if (e > size[p]) size[p] = e }
      } else if (call == "read" || call == "readv") {
        if (r > 0) pos[fd] += r
      } else if (call == "lseek") {
        if (r >= 0) pos[fd] = r
      } else if (call == "ftruncate") {
        if (r == 0) { l = last_arg($0); if (l != size[p]) cut[p] = 1; size[p] = l }
      }
    }
    END {
      for (p in now) {
        if (p == "halvok-kx.txt") continue
        untouched = (p in stamp) && stamp[p] == now[p] && !(p in changed)
        printf "%s\t%d\t%d\t%d\t%d\n", p, (p in written), (p in cut), untouched, (p in changed) || !(p in stamp)
      }
    }' "$5"
}
listing() { find "$1" -maxdepth 1 -type f -printf '%P\t%s\t%T@\n' | LC_ALL=C sort; }
differing() {  # differing TEMPLATE DIR: names whose bytes differ or that are new
  LC_ALL=C diff -rq "$1" "$2" | awk -v d="$2/" '
    / differ$/ { s = $0; sub(/ differ$/, "", s); s = substr(s, index(s, " and " d) + 5 + length(d)); print s }
    /^Only in / { s = $0; sub(/^Only in /, "", s); if (index(s, d) == 1 || index(s, substr(d, 1, length(d) - 1) ":") == 1) {
      sub(/^[^:]*: /, "", s); print s } }' || true
}

declare -A fx_calls fx_plain_calls fx_files fx_written fx_cut fx_untouched fx_changed fx_pi_written fx_pi_cut fx_pi fx_pi_changed fx_pi_same_written
real_run=$(realpath -m "$pair_dir/run")
for shape in "${shapes[@]}"; do
  for prog in plain halvok-kx; do
    prepare "$tpl/$prog.${shape_tpl[$shape]}" "$pair_dir/run"
    run_prog "$prog" "$pair_dir/run" "$logs/fx.$shape.$prog.out" strace -f -c -o "$logs/fx.$shape.$prog.count"
  done
  fx_plain_calls[$shape]=$(total_calls "$logs/fx.$shape.plain.count")
  fx_calls[$shape]=$(total_calls "$logs/fx.$shape.halvok-kx.count")
  t="$tpl/halvok-kx.${shape_tpl[$shape]}"
  prepare "$t" "$pair_dir/run"
  listing "$pair_dir/run" >"$logs/fx.$shape.before"
  run_prog halvok-kx "$pair_dir/run" "$logs/fx.$shape.out" strace -f -y -s 0 -o "$logs/fx.$shape.trace"
  listing "$pair_dir/run" >"$logs/fx.$shape.after"
  check_result halvok-kx "$shape" "$pair_dir/run" "$logs/fx.$shape.out"
  differing "$t" "$pair_dir/run" >"$logs/fx.$shape.differing"
  effects "$real_run" "$logs/fx.$shape.before" "$logs/fx.$shape.after" "$logs/fx.$shape.differing" \
    "$logs/fx.$shape.trace" | LC_ALL=C sort >"$logs/fx.$shape.files"
  read -r fx_files[$shape] fx_written[$shape] fx_cut[$shape] fx_untouched[$shape] fx_changed[$shape] \
    fx_pi[$shape] fx_pi_written[$shape] fx_pi_cut[$shape] fx_pi_changed[$shape] fx_pi_same_written[$shape] < <(
    awk -F '\t' '{ n++; w += $2; c += $3; u += $4; ch += $5
           if ($1 != "filename.txt") { pi++; pw += $2; pc += $3; pch += $5; if ($2 && !$5) same++ } }
         END { print n + 0, w + 0, c + 0, u + 0, ch + 0, pi + 0, pw + 0, pc + 0, pch + 0, same + 0 }' "$logs/fx.$shape.files")
done

# ---- the report ----

verdict() {  # verdict VALUE LIMIT: PASS when VALUE <= LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 <= l + 0) ? "PASS" : "over" }'
}
per_page() { awk -v a="$1" -v p="$2" 'BEGIN { printf "%.2f", (p > 0) ? a / p : 0 }'; }

entries=$(($(wc -l <"$logs/fresh.0.out") - 2))
echo
echo "halvok-kx benchmark -- sample dictionary, $entries entries, ${pages[fresh]} pages; $runs timed runs each, medians"
echo "fresh: a new folder holding only halvok-kx.txt; site: over an earlier site, every page, the index"
echo "and filename.txt made $((pad_bytes + 1)) bytes longer first; standard output to a file."
echo "program: $program"
echo "times and peak resident memory from /usr/bin/time -v (0.01 s resolution); calls from strace -f -c"
echo
printf '%-8s %7s %7s %7s %8s %8s %7s %9s %10s\n' scenario wall_s user_s sys_s rss_MiB max_MiB pages calls calls/page
for s in fresh site; do
  printf '%-8s %7.2f %7.2f %7.2f %8.2f %8.2f %7d %9d %10s\n' "$s" "${wall[$s]}" "${user[$s]}" "${sys[$s]}" \
    "${rss[$s]}" "${rss_max[$s]}" "${pages[$s]}" "$(total_calls "$logs/$s.count")" \
    "$(per_page "$(total_calls "$logs/$s.count")" "${pages[$s]}")"
done

echo
echo "system calls by kind (strace -f -c, failed calls included), and per page begun"
echo "(a page's own work: openat 1 and close 1 for the page, newfstatat 1, write 1 in a fresh folder or read 1 over a site, ftruncate 1 only over a longer file; the scratch file is written for the first page and at the end)"
printf '%-18s %10s %7s %9s   %10s %7s %9s\n' syscall fresh errors /page site errors /page
while read -r kind; do
  line="$(printf '%-18s' "$kind")"
  for s in fresh site; do
    read -r c e < <(count_rows "$logs/$s.count" | awk -v k="$kind" '$1 == k { print $2, $3; f = 1 } END { if (!f) print 0, 0 }')
    line+="$(printf ' %10d %7d %9s  ' "$c" "$e" "$(per_page "$c" "${pages[$s]}")")"
  done
  echo "$line"
done < <({ count_rows "$logs/fresh.count"; count_rows "$logs/site.count"; } |
  awk '$1 != "total" { if (!($1 in n)) order[++k] = $1; n[$1] += $2 } END { for (i = 1; i <= k; i++) print n[order[i]], order[i] }' |
  sort -k1,1nr -k2,2 | awk '{ print $2 }')
line="$(printf '%-18s' total)"
for s in fresh site; do
  line+="$(printf ' %10d %7d %9s  ' "$(total_calls "$logs/$s.count")" "$(total_errors "$logs/$s.count")" \
    "$(per_page "$(total_calls "$logs/$s.count")" "${pages[$s]}")")"
done
echo "$line"

echo
echo "reads and writes by kind of file (strace -f -s 0; 'small' = writes under 64 KiB that were not a connection's last)"
printf '%-8s %-10s %6s %9s %6s %10s %12s %12s %7s %10s\n' scenario file files writes small last_write bytes_written bytes_on_disk reads bytes_read
for s in fresh site; do
  for c in dictionary page index scratch console; do
    case $c in
      page) disk=$(cat "$logs/$s.page_bytes") ;;
      index) disk=$(cat "$logs/$s.index_bytes") ;;
      console) disk=$(cat "$logs/$s.console_bytes") ;;
      *) disk=- ;;
    esac
    read -r _ w b sm la nfiles rd rb < <(grep "^$c " "$logs/$s.summary")
    if [ "$c" = console ]; then nfiles=-; fi
    printf '%-8s %-10s %6s %9s %6s %10s %12s %12s %7s %10s\n' "$s" "$c" "$nfiles" "$w" "$sm" "$la" "$b" "$disk" "$rd" "$rb"
  done
done

echo
echo "console on a terminal (under script(1)): $term_writes writes on standard output for $term_lines progress lines, $term_bad not exactly one line"
if [ "$heap" != "SKIPPED (no valgrind)" ]; then
  echo "heap allocations (valgrind, whole run): sample ${allocs[sample]} (${allocs[sample.pages]} pages), over a site ${allocs[site]}," \
       "one key per entry ${allocs[one-per-entry]} (${allocs[one-per-entry.pages]} pages), one key ${allocs[one-key]} (${allocs[one-key.pages]} page)"
fi
print_instructions

pages_in() { case $1 in one-key-*) echo 1 ;; *) echo "${pages[fresh]}" ;; esac; }
declare -A ratio_budget=([fresh]=1.05 [rerun]=0.95 [longer]=1.05 [edited]=1.00
                         [one-key-fresh]=1.15 [one-key-rerun]=1.15 [one-key-longer]=1.15)
echo
echo "side by side with the plain writer (bench/plain-writer: the same bytes, per file one open, one write,"
echo "one ftruncate, one close, no checks): $runs pairs per shape after an uncounted one, in turn, each round beginning with the next program,"
echo "each run from a copy of its own prepared folder (synced to disk); wall seconds, medians; standard output to a file"
printf '%-15s %10s %10s %8s %8s\n' shape halvok-kx_s plain_s ratio budget
for s in "${shapes[@]}"; do
  printf '%-15s %10.4f %10.4f %8s %8s\n' "$s" "${pair_median[$s.halvok-kx]}" "${pair_median[$s.plain]}" \
    "${pair_ratio[$s]}" "${ratio_budget[$s]}"
done
printf '%-15s %10.4f %10.4f %8s %8s\n' "check" "$check_median" "$check_plain_median" "$check_ratio" "(plain: rerun)"
echo "check: halvok-kx --check over the site, up to date: $check_calls system calls, a rerun of it $check_rerun_calls"
if [ ${#compare[@]} -gt 0 ]; then
  echo
  echo "side by side with other builds (BENCH_COMPARE), in the same rounds, each round beginning with the next of halvok-kx,$(printf ' %s,' "${compare[@]}") plain;"
  echo "wall seconds, medians; halvok-kx / build and build / plain, ratios of medians"
  line="$(printf '%-15s %10s' shape halvok-kx_s)"
  for name in "${compare[@]}"; do line+="$(printf ' %14s %14s %14s' "${name}_s" "hk/$name" "$name/plain")"; done
  echo "$line"
  for s in "${shapes[@]}"; do
    line="$(printf '%-15s %10.4f' "$s" "${pair_median[$s.halvok-kx]}")"
    for name in "${compare[@]}"; do
      line+="$(awk -v a="${pair_median[$s.halvok-kx]}" -v b="${pair_median[$s.$name]}" -v p="${pair_median[$s.plain]}" \
               'BEGIN { printf " %14.4f %14.3f %14.3f", b, (b > 0) ? a / b : 0, (p > 0) ? b / p : 0 }')"
    done
    echo "$line"
  done
  for name in "${compare[@]}"; do echo "$name: ${exe[$name]}; its sites and consoles: ${compare_bytes[$name]}"; done
fi
echo
echo "what halvok-kx does to the files, one strace -f -y run per shape; over its outputs (pages, cindex.html,"
echo "filename.txt): written = got a write that moved bytes; cut = got an ftruncate to a length other than its"
echo "length then, or an emptying O_TRUNC open; untouched = modification time, size and bytes as before the run;"
echo "changed = bytes differ from before the run, or new; peak memory of halvok-kx in the shape's uncounted run"
printf '%-15s %6s %8s %10s %10s %6s %8s %6s %10s %8s %8s\n' shape pages calls calls/page plain/page files written cut untouched changed peak_MiB
for s in "${shapes[@]}"; do
  p=$(pages_in "$s")
  printf '%-15s %6d %8d %10s %10s %6d %8d %6d %10d %8d %8.2f\n' "$s" "$p" "${fx_calls[$s]}" "$(per_page "${fx_calls[$s]}" "$p")" \
    "$(per_page "${fx_plain_calls[$s]}" "$p")" "${fx_files[$s]}" "${fx_written[$s]}" "${fx_cut[$s]}" \
    "${fx_untouched[$s]}" "${fx_changed[$s]}" "${pair_rss[$s]}"
done

# ---- budgets ----

blocks_ok() {  # blocks_ok SCENARIO CLASS: no write under 64 KiB but a connection's last
  [ "$(field_of "$logs/$1.summary" "$2" 4)" -eq 0 ] && echo PASS || echo over
}
# No call per line: the writes on pages are one per page and a block, on the index and the
# console one per block; the reads of the scratch file one per page.
per_line_ok() {
  local s=$1 ok=PASS p=${pages[$1]} w b
  w=$(field_of "$logs/$s.summary" page 2); b=$(field_of "$logs/$s.summary" page 3)
  [ "$w" -le $((p + b / 65536)) ] || ok=over
  for c in index console; do
    w=$(field_of "$logs/$s.summary" $c 2); b=$(field_of "$logs/$s.summary" $c 3)
    [ "$w" -le $((b / 65536 + 1)) ] || ok=over
  done
  # One read per page, and one more when the scratch file an earlier run left is compared first.
  [ "$(field_of "$logs/$s.summary" scratch 7)" -le $((p + 1)) ] || ok=over
  [ "$(field_of "$logs/$s.summary" scratch 2)" -le "$p" ] || ok=over
  echo $ok
}
copies_ok() {  # each byte of the outputs handed to the system at most once (none when the old ones equal)
  local s=$1 ok=PASS
  [ "$(field_of "$logs/$s.summary" page 3)" -le "$(cat "$logs/$s.page_bytes")" ] || ok=over
  [ "$(field_of "$logs/$s.summary" index 3)" -le "$(cat "$logs/$s.index_bytes")" ] || ok=over
  [ "$(field_of "$logs/$s.summary" console 3)" -eq "$(cat "$logs/$s.console_bytes")" ] || ok=over
  echo $ok
}

echo
echo "budgets"
fpp=$(per_page "$(total_calls "$logs/fresh.count")" "${pages[fresh]}")
spp=$(per_page "$(total_calls "$logs/site.count")" "${pages[site]}")
# Against the exact totals, not the rounded ratios.
printf '  %-76s %s\n' "calls per page, fresh folder: $fpp <= 11" \
  "$(verdict "$(total_calls "$logs/fresh.count")" $((11 * pages[fresh])))"
printf '  %-76s %s\n' "calls per page, over a longer site: $spp <= 12" \
  "$(verdict "$(total_calls "$logs/site.count")" $((12 * pages[site])))"
for s in fresh site; do
  printf '  %-76s %s\n' "$s: index in blocks of 64 KiB or more, all but the last" "$(blocks_ok $s index)"
  printf '  %-76s %s\n' "$s: console (a file) in blocks of 64 KiB or more, all but the last" "$(blocks_ok $s console)"
  printf '  %-76s %s\n' "$s: no system call per line" "$(per_line_ok $s)"
  printf '  %-76s %s\n' "$s: each byte of the pages, index and console written at most once" "$(copies_ok $s)"
done
printf '  %-76s %s\n' "console on a terminal: one write per progress line, as it comes" "$terminal"
mem=$(printf '%s\n' "${rss_max[fresh]}" "${rss_max[site]}" "${pair_rss[@]}" | sort -g | tail -n 1)
printf '  %-76s %s\n' "peak memory, largest of all timed runs and shapes: $(printf '%.2f' "$mem") MiB <= 10 MiB" "$(verdict "$mem" 10)"
printf '  %-76s %s\n' "heap allocations the same whatever the entries and pages" "$heap"
print_instruction_budgets
if [ "$has_check" = 1 ]; then
  printf '  %-76s %s\n' "check: no more system calls than a rerun but its access tests ($check_calls - $check_access <= $check_rerun_calls)" \
    "$( [ $((check_calls - check_access)) -le "$check_rerun_calls" ] && echo PASS || echo over)"
  printf '  %-76s %s\n' "check: one access test a file of the folder, and the folder, at most ($check_access <= $check_files)" \
    "$( [ "$check_access" -le "$check_files" ] && echo PASS || echo over)"
fi
for s in "${shapes[@]}"; do
  printf '  %-76s %s\n' "$s: halvok-kx / plain writer, ratio of medians ${pair_ratio[$s]} <= ${ratio_budget[$s]}" \
    "$(verdict "${pair_ratio[$s]}" "${ratio_budget[$s]}")"
done
printf '  %-76s %s\n' "calls per page, fresh shape: $(per_page "${fx_calls[fresh]}" "${pages[fresh]}") <= 10" \
  "$(verdict "${fx_calls[fresh]}" $((10 * pages[fresh])))"
printf '  %-76s %s\n' "calls per page, rerun shape: $(per_page "${fx_calls[rerun]}" "${pages[fresh]}") <= 11" \
  "$(verdict "${fx_calls[rerun]}" $((11 * pages[fresh])))"
for s in rerun one-key-rerun; do
  printf '  %-76s %s\n' "$s: no page nor the index written or cut (${fx_pi_written[$s]} written, ${fx_pi_cut[$s]} cut)" \
    "$( [ "${fx_pi_written[$s]}" -eq 0 ] && [ "${fx_pi_cut[$s]}" -eq 0 ] && echo PASS || echo over)"
done
printf '  %-76s %s\n' "edited: only the ${fx_pi_changed[edited]} changed pages written (${fx_pi_same_written[edited]} unchanged written)" \
  "$( [ "${fx_pi_same_written[edited]}" -eq 0 ] && echo PASS || echo over)"
for s in longer one-key-longer; do
  printf '  %-76s %s\n' "$s: pages and index all cut, none written (${fx_pi_cut[$s]}/${fx_pi[$s]} cut, ${fx_pi_written[$s]} written)" \
    "$( [ "${fx_pi_written[$s]}" -eq 0 ] && [ "${fx_pi_cut[$s]}" -eq "${fx_pi[$s]}" ] && echo PASS || echo over)"
done
printf '  %-76s %s\n' "same bytes: every run's site and console equal the first fresh run's" "$same_bytes"
finish

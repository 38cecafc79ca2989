#!/usr/bin/env bash
# Whole runs of the Linux build in a folder that ignores letter case: an exFAT image, mounted
# through FUSE on a loop device (as root, with mkfs.exfat and mount.exfat-fuse). Status 77
# (skipped) where no such folder can be had.
#  - a key changed only in letter case (ABCDE, then abcde): --check tells "rename abcde.htm",
#    status 1, and changes nothing; the run renames ABCDE.htm to abcde.htm and leaves a fresh
#    run's site; a check then says up to date.
#  - a run killed between the rename's two steps (strace kills it at the second) leaves the page
#    under halvok-kx-renaming-abcde.htm.tmp; --check tells "rename abcde.htm"; the next run
#    finishes the rename and leaves a fresh run's site.
# Usage: tests/case-blind-runs.sh HALVOK-KX. Exit status 0 when every check holds.
set -uo pipefail
export LC_ALL=C
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
skip() {
  echo "SKIP: $1"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "not root: no image can be mounted"
for tool in mkfs.exfat mount.exfat-fuse losetup fusermount; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/setup-tools.sh test installs exfatprogs and exfat-fuse)"
done
work="$(mktemp -d "${TMPDIR:-/tmp}/halvok-case-blind-XXXXXX")"
device=""
cleanup() {
  if mountpoint -q "$work/mount" 2>/dev/null; then fusermount -u "$work/mount" 2>/dev/null || umount "$work/mount"; fi
  [ -n "$device" ] && losetup -d "$device" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 32M "$work/image"
mkfs.exfat "$work/image" >/dev/null 2>&1 || skip "mkfs.exfat refused the image"
device="$(losetup -f --show "$work/image" 2>/dev/null)" || skip "no loop device"
mkdir -p "$work/mount"
mount.exfat-fuse "$device" "$work/mount" >/dev/null 2>&1 || skip "mount.exfat-fuse cannot mount the image"
: >"$work/mount/Probe"
[ -e "$work/mount/PROBE" ] || skip "the exFAT folder tells letter case apart"
rm -f "$work/mount/Probe"
failures=0
pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}
# A dictionary of the header and 26404 entries; entry 50's key is $1, those before 20000, after 20001.
dictionary_with_key() {
  awk -v key="$1" 'BEGIN {
    printf "26404  %-48s %-24s %-41s\n", "Test dictionary", "UTF-8", "test conversion"
    for (k = 1; k <= 26404; ++k) print (k < 50 ? "20000" : k == 50 ? key : "20001") " entry " k
  }'
}
site="$work/mount/site"
fresh="$work/mount/fresh"
mkdir -p "$site" "$fresh"
dictionary_with_key ABCDE >"$site/halvok-kx.txt"
(cd "$site" && "$program" >/dev/null 2>"$work/first.err")
first_status=$?
dictionary_with_key abcde >"$site/halvok-kx.txt"
dictionary_with_key abcde >"$fresh/halvok-kx.txt"
(cd "$fresh" && "$program" >/dev/null 2>/dev/null)
fresh_status=$?
names() { (cd "$1" && ls | tr '\n' ' '); }
check_status=$(cd "$site" && "$program" --check >"$work/check.out" 2>"$work/check.err"; echo $?)
if [ "$first_status" != 0 ] || [ "$fresh_status" != 0 ]; then
  fail "the first runs: status $first_status and $fresh_status; $(head -c 300 "$work/first.err")"
elif [ "$check_status" != 1 ] || ! grep -qx 'rename abcde.htm' "$work/check.out" ||
     ! grep -qx '2 of 5 files would change' "$work/check.out" || [[ "$(names "$site")" != *"ABCDE.htm "* ]]; then
  fail "--check: status $check_status; $(head -5 "$work/check.out" | tr '\n' '|') $(head -c 200 "$work/check.err"); folder: $(names "$site")"
else
  pass "a key changed only in letter case, --check: 'rename abcde.htm' told and counted, status 1, nothing renamed"
  status=$(cd "$site" && "$program" >/dev/null 2>"$work/run.err"; echo $?)
  check_status=$(cd "$site" && "$program" --check >"$work/check.out" 2>"$work/check.err"; echo $?)
  if [ "$status" = 0 ] && [ "$(names "$site")" = "20000.htm 20001.htm abcde.htm cindex.html filename.txt halvok-kx.txt " ] &&
     diff -r -q "$fresh" "$site" >/dev/null && [ "$check_status" = 0 ] && [ "$(cat "$work/check.out")" = "up to date" ]; then
    pass "a key changed only in letter case: the run renames ABCDE.htm to abcde.htm, a fresh run's site, status 0; then up to date"
  else
    fail "the run: status $status, check $check_status; $(head -c 300 "$work/run.err"); folder: $(names "$site")"
  fi
fi
if command -v strace >/dev/null; then
  killed="$work/mount/killed"
  mkdir -p "$killed"
  dictionary_with_key ABCDE >"$killed/halvok-kx.txt"
  (cd "$killed" && "$program" >/dev/null 2>/dev/null)
  dictionary_with_key abcde >"$killed/halvok-kx.txt"
  killed_status=$( (cd "$killed" && strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EIO:signal=SIGKILL:when=2 "$program" >/dev/null) 2>/dev/null; echo $?)
  left="$(names "$killed")"
  check_status=$(cd "$killed" && "$program" --check >"$work/check.out" 2>"$work/check.err"; echo $?)
  status=$(cd "$killed" && "$program" >/dev/null 2>"$work/run.err"; echo $?)
  if [ "$killed_status" != 137 ] ||
     [ "$left" != "20000.htm 20001.htm cindex.html filename.txt halvok-kx-renaming-abcde.htm.tmp halvok-kx.txt " ]; then
    fail "a run killed between the rename's steps: status $killed_status, folder: $left"
  elif [ "$check_status" != 1 ] || ! grep -qx 'rename abcde.htm' "$work/check.out"; then
    fail "--check after the kill: status $check_status; $(head -5 "$work/check.out" | tr '\n' '|') $(head -c 200 "$work/check.err")"
  elif [ "$status" != 0 ] || [ "$(names "$killed")" != "20000.htm 20001.htm abcde.htm cindex.html filename.txt halvok-kx.txt " ] ||
       ! diff -r -q "$fresh" "$killed" >/dev/null; then
    fail "the run after the kill: status $status; $(head -c 300 "$work/run.err"); folder: $(names "$killed")"
  else
    pass "a run killed between the rename's two steps: --check tells 'rename abcde.htm', the next run finishes it"
  fi
else
  echo "SKIP: no strace: the kill between a rename's two steps is not tried"
fi
if [ "$failures" -gt 0 ]; then
  echo "case-blind-runs: $failures failed" >&2
  exit 1
fi
echo "case-blind-runs: all passed"

#!/usr/bin/env bash
# Whole runs of the Windows program under Wine, each in a folder of its own:
#  - the sample dictionary, against the Linux program's run: every file and the console
#    hold the same bytes, except that each line feed is written as CR LF;
#  - a stale page named, then removed with --prune, other files named as pages left alone, and
#    a removal the system refuses;
#  - the same dictionary with CR LF line ends: the same site; and after a UTF-8 byte order
#    mark; as UTF-16 (Notepad's "Unicode"): refused at line 1;
#  - page names Windows refuses or takes for a device, or that are not UTF-8: refused before any
#    file, the key and its line named, a live site left as it was; a UTF-8 key: its page is the file its link names; keys that differ only in
#    letter case, ASCII or UTF-8: refused before any page; a key changed only in letter case: its
#    page renamed to the key's spelling, "rename" in a check; two runs in one folder: one converts, one refuses;
#  - the read-me page: a note when the folder has none, a name in other letter case counting;
#  - one run per folder across two Wine prefixes (as two sessions or computers) and across the
#    Windows and Linux builds, both orders: the second, started late in the first, refuses
#    touching nothing; a run killed (kill -9 of its Wine process) lets the next one in;
#  - a page or the dictionary held by another program (no sharing, reading shared alone, a view
#    mapped into memory) and a folder under a page's name: Windows' reasons, exactly, nothing
#    lost; --check with a page held sharing reading alone: the run's diagnostic, status 2, where
#    it must change, up to date where it need not; a working directory longer than Windows
#    allows: refused, nothing made, also with a relative argument ("." or halvok-kx.txt), which
#    is read against it; arguments in
#    UTF-8 in every refusal, trailing dots and blanks as Windows drops them, a stream refused;
#  - a page-shaped Unix link to another folder (Wine shows it as a plain file): no stale page;
#    a dictionary linked from another folder: not held, a run in the target's folder converts;
#  - a page's file also the index's or the scratch file's (a hard or a Unix symbolic link): refused
#    from the folder's listing, status 2, before a byte goes to the page;
#  - two tmpfs mounts (volume serial 0, files of one number): a run in each at once; standard
#    output into a file of one with the index's number: no file of the run;
#  - standard output redirected into cindex.html: refused; standard error appended by the Unix
#    shell to the dictionary: refused, and to a stale page in a check: not counted; no standard
#    output: fails at once;
#  - /? and -? print the help, touching nothing; after "--", "/?" is a folder's name;
#  - Ctrl-C while the program is stopped in a console write, also with standard error full;
#    Ctrl-C ignored by the parent; Ctrl-Break (Wine cannot send it: reported as skipped);
#  - a console of the program's own (Wine started on a terminal, by script): the run ends
#    asking for a key press and waits until one comes, after a normal end and after a
#    diagnostic; with standard output redirected, or started from cmd on the same console,
#    it ends without asking; the command line's refusals there under code page 65001, in UTF-8.
# Usage: tests/windows-runs.sh WINDOWS-BUILD-DIR LINUX-BUILD-DIR
# (WINDOWS-BUILD-DIR holds halvok-kx.exe, tests/console-ctrl.exe and tests/hold-file.exe; LINUX-BUILD-DIR holds
# halvok-kx and make-sample.) Exit status 0 when every check holds.
set -uo pipefail
export LC_ALL=C
root="$(cd "$(dirname "$0")/.." && pwd)"
windows_build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
wine_run="$root/scripts/wine-run.sh"
export WINEPREFIX="${WINEPREFIX:-$windows_build/wine-prefix}"
exe="$(WINEDEBUG=-all "$wine_run" winepath -w "$windows_build/halvok-kx.exe" 2>/dev/null)"
ctrl_helper="$("$wine_run" winepath -w "$windows_build/tests/console-ctrl.exe" 2>/dev/null)"
work="$(mktemp -d "${TMPDIR:-/tmp}/halvok-windows-XXXXXX")"
trap 'umount "$work/tmpfs-a" "$work/tmpfs-b" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

pass() { echo "PASS: $1"; }
fail() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}
# The bytes with every line feed written as CR LF.
crlf() { sed -z 's/\n/\r\n/g'; }
# Runs the Windows program in folder $1, console into $1.out and $1.err; the status.
run_windows() {
  (cd "$1" && "$wine_run" "$exe" >"$1.out" 2>"$1.err" </dev/null)
  echo $?
}
# Whether file $1 holds the start of file $2 and is not longer.
is_prefix() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -le "$(stat -c %s "$2")" ] && cmp -s -n "$size" "$1" "$2"
}
# Whether file $1 ends with the bytes $2.
ends_with() { tail -c "${#2}" "$1" | cmp -s - <(printf '%s' "$2"); }
# A dictionary of the header and 26404 entries; entry 50's key is $1, those before 20000, after 20001.
dictionary_with_key() {
  BAD_KEY="$1" awk 'BEGIN {
    bad = ENVIRON["BAD_KEY"]
    printf "26404  %-48s %-24s %-41s\n", "Test dictionary", "UTF-8", "test conversion"
    for (k = 1; k <= 26404; ++k) print (k < 50 ? "20000" : k == 50 ? bad : "20001") " entry " k
  }'
}

# ---- the sample dictionary, on Linux and on Windows ----
# make-sample writes the dictionary and the read-me page the pages link to.
mkdir -p "$work/sample" "$work/linux" "$work/windows"
"$linux_build/make-sample" "$work/sample" >/dev/null
cp "$work/sample"/* "$work/linux/"
cp "$work/sample"/* "$work/windows/"
(cd "$work/linux" && "$linux_build/halvok-kx" >"$work/linux.out" 2>"$work/linux.err" </dev/null)
linux_status=$?
status=$(run_windows "$work/windows")
# Its notes (long lines, some cut inside a character) are the Linux run's, in CR LF line ends.
if [ "$linux_status" != 0 ] || [ "$status" != 0 ] || ! crlf <"$work/linux.err" | cmp -s - "$work/windows.err" ||
   [ ! -s "$work/windows.err" ]; then
  fail "sample: status $status on Windows, $linux_status on Linux; standard error: $(head -c 300 "$work/windows.err")"
elif ! diff <(cd "$work/linux" && ls) <(cd "$work/windows" && ls) >/dev/null; then
  fail "sample: the Windows run wrote other files than the Linux run"
else
  differing=""
  for file in "$work/linux"/*; do
    name=${file##*/}
    [ -e "$work/sample/$name" ] && continue  # not the program's
    crlf <"$file" | cmp -s - "$work/windows/$name" || differing="$differing $name"
  done
  crlf <"$work/linux.out" | cmp -s - "$work/windows.out" || differing="$differing (standard output)"
  if [ -n "$differing" ]; then
    fail "sample: not the Linux bytes with CR LF line ends:$(echo "$differing" | cut -c1-300)"
  elif ! ends_with "$work/windows/cindex.html" $' </BODY></HTML>\r\n' ||
       ! ends_with "$work/windows.out" $' All files have been written. Bye!!\r\n'; then
    fail "sample: the index or the console does not end as the format says, in CR LF"
  else
    pass "sample: $(($(ls "$work/windows" | wc -l) - $(ls "$work/sample" | wc -l))) files and the console, the Linux bytes with CR LF line ends"
  fi
fi

# ---- --quiet: the sample's site and notes, and nothing on standard output ----
mkdir -p "$work/quiet"
cp "$work/sample"/* "$work/quiet/"
status=$(cd "$work/quiet" && "$wine_run" "$exe" --quiet >"$work/quiet.out" 2>"$work/quiet.err" </dev/null; echo $?)
if [ "$status" = 0 ] && [ ! -s "$work/quiet.out" ] && cmp -s "$work/windows.err" "$work/quiet.err" &&
   diff -r "$work/windows" "$work/quiet" >/dev/null; then
  pass "--quiet: the same site and notes, status 0, nothing on standard output"
else
  fail "--quiet: status $status; standard output: $(head -c 200 "$work/quiet.out")"
fi

# ---- a rerun over its own site: every page and the index keep their time; one changed entry ----
# ---- rewrites its page alone ----
mkdir -p "$work/rerun"
cp -a "$work/windows"/. "$work/rerun/"
touch -d '2001-01-01 00:00:00' "$work/rerun"/*
status=$(run_windows "$work/rerun")
newer=$(find "$work/rerun" -newermt '2002-01-01' \( -name '*.htm' -o -name cindex.html \) ! -name filename.txt | wc -l)
if [ "$status" = 0 ] && [ "$newer" = 0 ] && diff -r -q "$work/windows" "$work/rerun" >/dev/null; then
  # Entry line 3 (the first page's second entry) gets another first text column.
  awk 'NR == 3 { $0 = substr($0, 1, 5) "~" substr($0, 7) } { print }' "$work/sample/halvok-kx.txt" >"$work/rerun/halvok-kx.txt"
  first_page="$(awk 'NR == 2 { print substr($0, 1, 5) ".htm" }' "$work/sample/halvok-kx.txt")"
  touch -d '2001-01-01 00:00:00' "$work/rerun"/*
  status=$(run_windows "$work/rerun")
  changed=$(find "$work/rerun" -newermt '2002-01-01' \( -name '*.htm' -o -name cindex.html \) -printf '%f\n')
  if [ "$status" = 0 ] && [ "$changed" = "$first_page" ]; then
    pass "rerun: the same dictionary leaves every page and the index untouched; one changed entry rewrites its page alone"
  else
    fail "rerun with one entry changed: status $status, files written: $(echo "$changed" | head -5 | tr '\n' ' ')"
  fi
else
  fail "rerun over its own site: status $status, $newer pages or the index written, or another site"
fi

# ---- stale pages: a page of a key gone, named, then removed with --prune; a page-shaped name ----
# ---- with other bytes and a folder named as a page left alone; a removal refused ----
mkdir -p "$work/stale"
cp -a "$work/windows"/. "$work/stale/"
first_page="$(awk 'NR == 2 { print substr($0, 1, 5) }' "$work/sample/halvok-kx.txt")"
sed "s/&#$first_page;/\&#99999;/" "$work/stale/$first_page.htm" >"$work/stale/99999.htm"
printf 'not a page\r\n' >"$work/stale/99998.htm"
mkdir "$work/stale/99997.htm"
status=$(run_windows "$work/stale")
said="$(grep -v '^note: ' "$work/stale.err")"  # the sample's notes of its long lines come first
expected=$'1 stale page, of a key no longer in halvok-kx.txt: 99999.htm; run again with --prune to remove it\r'
if [ "$status" = 0 ] && [ "$said" = "$expected" ] && [ -f "$work/stale/99999.htm" ] && cmp -s "$work/windows.out" "$work/stale.out"; then
  status=$(cd "$work/stale" && "$wine_run" "$exe" --prune >"$work/stale.out" 2>"$work/stale.err" </dev/null; echo $?)
  if [ "$status" = 0 ] && [ "$(grep -v '^note: ' "$work/stale.err")" = $'removed 99999.htm\r' ] && [ ! -e "$work/stale/99999.htm" ] &&
     [ "$(cat "$work/stale/99998.htm")" = $'not a page\r' ] && [ -d "$work/stale/99997.htm" ] &&
     cmp -s "$work/windows.out" "$work/stale.out"; then
    pass "stale page: named in one line, then removed by --prune (through the handle that proved it); other files named as pages left alone"
  else
    fail "stale page with --prune: status $status; $(head -c 300 "$work/stale.err")"
  fi
else
  fail "stale page: status $status; standard error: $(head -c 300 "$work/stale.err")"
fi
# A read-only stale page: the system refuses its deletion.
sed "s/&#$first_page;/\&#99996;/" "$work/stale/$first_page.htm" >"$work/stale/99996.htm"
chmod 444 "$work/stale/99996.htm"
status=$(cd "$work/stale" && "$wine_run" "$exe" --prune >"$work/stale.out" 2>"$work/stale.err" </dev/null; echo $?)
if [ "$status" = 2 ] && [ "$(grep -v '^note: ' "$work/stale.err" | head -n 1)" = $'prune: cannot remove 99996.htm: Permission denied\r' ] &&
   [ -f "$work/stale/99996.htm" ]; then
  pass "stale page: a removal refused ends the run, status 2, naming the page and the reason"
else
  fail "stale page, removal refused: status $status; $(head -c 300 "$work/stale.err")"
fi
chmod 644 "$work/stale/99996.htm"
# ---- --check: up to date over the site, then the one page an edited entry changes; nothing written ----
mkdir -p "$work/check"
cp -a "$work/windows"/. "$work/check/"
touch -d '2001-01-01 00:00:00' "$work/check"/*
status=$(cd "$work/check" && "$wine_run" "$exe" --check >"$work/check.out" 2>"$work/check.err" </dev/null; echo $?)
if [ "$status" = 0 ] && cmp -s "$work/check.out" <(printf 'up to date\r\n'); then
  awk 'NR == 3 { $0 = substr($0, 1, 5) "~" substr($0, 7) } { print }' "$work/sample/halvok-kx.txt" >"$work/check/halvok-kx.txt"
  first_page="$(awk 'NR == 2 { print substr($0, 1, 5) ".htm" }' "$work/sample/halvok-kx.txt")"
  touch -d '2001-01-01 00:00:00' "$work/check"/*
  status=$(cd "$work/check" && "$wine_run" "$exe" --check >"$work/check.out" 2>"$work/check.err" </dev/null; echo $?)
  newer=$(find "$work/check" -mindepth 1 -newermt '2002-01-01' | wc -l)
  if [ "$status" = 1 ] && [ "$newer" = 0 ] && [ "$(head -n 1 "$work/check.out" | tr -d '\r')" = "write  $first_page" ]; then
    pass "--check: up to date, status 0; one changed entry names its page, status 1; nothing written"
  else
    fail "--check with one entry changed: status $status, $newer files written, $(head -c 200 "$work/check.out")"
  fi
else
  fail "--check over its own site: status $status, $(head -c 200 "$work/check.out") $(head -c 200 "$work/check.err")"
fi

# ---- --check --quiet: the status alone, nothing on standard output; the same notes ----
mkdir -p "$work/quiet-check"
cp -a "$work/windows"/. "$work/quiet-check/"
status=$(cd "$work/quiet-check" && "$wine_run" "$exe" --check --quiet >"$work/quiet-check.out" 2>"$work/quiet-check.err" </dev/null; echo $?)
if [ "$status" = 0 ] && [ ! -s "$work/quiet-check.out" ] && cmp -s "$work/windows.err" "$work/quiet-check.err"; then
  awk 'NR == 3 { $0 = substr($0, 1, 5) "~" substr($0, 7) } { print }' "$work/sample/halvok-kx.txt" >"$work/quiet-check/halvok-kx.txt"
  status=$(cd "$work/quiet-check" && "$wine_run" "$exe" -q --check >"$work/quiet-check.out" 2>"$work/quiet-check.err" </dev/null; echo $?)
  if [ "$status" = 1 ] && [ ! -s "$work/quiet-check.out" ]; then
    pass "--check --quiet: up to date, status 0; one changed entry, status 1; nothing on standard output"
  else
    fail "--check --quiet with one entry changed: status $status; standard output: $(head -c 200 "$work/quiet-check.out")"
  fi
else
  fail "--check --quiet over its own site: status $status; standard output: $(head -c 200 "$work/quiet-check.out") $(head -c 200 "$work/quiet-check.err")"
fi

# ---- the read-me page: a note when the folder has none, matched as Windows matches names ----
read_me_note=$'note: this folder has no halvok_readme.htm, the read-me page that every page and the index link to; halvok-kx does not write it\r'
read_me_folder=$'note: halvok_readme.htm, the read-me page that every page and the index link to, is not a regular file in this folder (a folder)\r'
read_me_case() {
  local what="$1" expected="$2" folder="$work/read-me-$3"
  shift 3
  mkdir -p "$folder"
  dictionary_with_key 20001 >"$folder/halvok-kx.txt"
  "$@"
  local status check_status
  status=$(run_windows "$folder")
  check_status=$(cd "$folder" && "$wine_run" "$exe" --check >"$folder.check-out" 2>"$folder.check-err" </dev/null; echo $?)
  if [ "$status" = 0 ] && [ "$(cat "$folder.err")" = "$expected" ] && [ "$check_status" = 0 ] &&
     [ "$(cat "$folder.check-err")" = "$expected" ] && cmp -s "$folder.check-out" <(printf 'up to date\r\n'); then
    pass "read-me page: $what; status 0, and a check's answer up to date"
  else
    fail "read-me page, $what: status $status, check $check_status; $(head -c 300 "$folder.err") / $(head -c 300 "$folder.check-err")"
  fi
}
read_me_case "none there: the note, last" "$read_me_note" none true
read_me_case "one named HALVOK_README.HTM: no note" "" upper touch "$work/read-me-upper/HALVOK_README.HTM"
read_me_case "a folder of that name: it is no regular file" "$read_me_folder" folder mkdir "$work/read-me-folder/halvok_readme.htm"

# ---- --version: its text in CR LF line ends, no file touched ----
mkdir -p "$work/version"
status=$(cd "$work/version" && "$wine_run" "$exe" --version >"$work/version.out" 2>"$work/version.err" </dev/null; echo $?)
if [ "$status" = 0 ] && [ -z "$(ls "$work/version")" ] && [ ! -s "$work/version.err" ] &&
   [ "$(head -c 12 "$work/version.out")" = "halvok-kx 1." ] && [ "$(grep -c $'\r$' "$work/version.out")" = 4 ] &&
   [ "$(tr -d '\r' <"$work/version.out" | wc -l)" = 4 ]; then
  pass "--version: four lines ending in CR LF, status 0, nothing written"
else
  fail "--version: status $status, $(ls "$work/version" | head -3), $(head -c 200 "$work/version.out" | od -c | head -3)"
fi

# ---- /? and -?, as Windows programs take them: the help, status 0, nothing written; after "--" ----
# ---- "/?" is a folder's name ----
help_case() {
  local word="$1" folder="$work/help-$2"
  mkdir -p "$folder"
  cp "$work/sample"/* "$folder/"
  touch -d '2001-01-01 00:00:00' "$folder"/*
  local status
  status=$(cd "$folder" && "$wine_run" "$exe" "$word" >"$folder.out" 2>"$folder.err" </dev/null; echo $?)
  if [ "$status" = 0 ] && [ ! -s "$folder.err" ] && [ "$(head -n 1 "$folder.out")" = $'Usage: halvok-kx [--prune] [--quiet] [FOLDER | PATH/halvok-kx.txt]\r' ] &&
     [ "$(tail -n 1 "$folder.out")" = $'Report bugs to: maintainers@halvok-kx.org\r' ] &&
     grep -qx $'  /?, -?      the same as --help\r' "$folder.out" &&
     diff -q <(ls "$folder") <(ls "$work/sample") >/dev/null && [ -z "$(find "$folder" -mindepth 1 -newermt '2002-01-01')" ]; then
    pass "$word: the help in CR LF line ends, status 0, nothing written"
  else
    fail "$word: status $status, $(head -c 200 "$folder.out") $(head -c 200 "$folder.err"); folder: $(ls "$folder" | tr '\n' ' ')"
  fi
}
help_case '/?' slash
help_case '-?' dash
mkdir -p "$work/help-operand"
status=$(cd "$work/help-operand" && "$wine_run" "$exe" -- '/?' >"$work/help-operand.out" 2>"$work/help-operand.err" </dev/null; echo $?)
if [ "$status" = 2 ] && [ ! -s "$work/help-operand.out" ] && [ -z "$(ls "$work/help-operand")" ] &&
   [ "$(head -c 36 "$work/help-operand.err")" = "halvok-kx: cannot enter the folder '" ]; then
  pass "-- /?: a folder's name, not the help; status 2, nothing written"
else
  fail "-- /?: status $status, $(head -c 200 "$work/help-operand.err") $(head -c 100 "$work/help-operand.out")"
fi

# ---- the sample dictionary with CR LF line ends ----
mkdir -p "$work/crlf"
cp "$work/sample"/* "$work/crlf/"
crlf <"$work/sample/halvok-kx.txt" >"$work/crlf/halvok-kx.txt"
status=$(run_windows "$work/crlf")
if [ "$status" = 0 ] && diff -r -q -x halvok-kx.txt "$work/windows" "$work/crlf" >/dev/null && cmp -s "$work/windows.out" "$work/crlf.out"; then
  pass "CR LF dictionary: the same site and console"
else
  fail "CR LF dictionary: status $status, or another site than from the LF dictionary"
fi

# ---- as Notepad saves the dictionary: "UTF-8 with BOM", and "Unicode" (UTF-16 LE after its mark) ----
mkdir -p "$work/bom"
cp "$work/sample"/* "$work/bom/"
{ printf '\357\273\277'; crlf <"$work/sample/halvok-kx.txt"; } >"$work/bom/halvok-kx.txt"
status=$(run_windows "$work/bom")
if [ "$status" = 0 ] && cmp -s "$work/windows.err" "$work/bom.err" && diff -r -q -x halvok-kx.txt "$work/windows" "$work/bom" >/dev/null &&
   cmp -s "$work/windows.out" "$work/bom.out"; then
  pass "UTF-8 dictionary with a byte order mark: the same site and console"
else
  fail "UTF-8 dictionary with a byte order mark: status $status, or another site; $(head -c 200 "$work/bom.err")"
fi
mkdir -p "$work/utf16"
{ printf '\377\376'; crlf <"$work/sample/halvok-kx.txt" | iconv -f UTF-8 -t UTF-16LE; } >"$work/utf16/halvok-kx.txt"
cp "$work/utf16/halvok-kx.txt" "$work/utf16.dictionary"
status=$(run_windows "$work/utf16")
printf '%s\r\n' "fmt: the file is UTF-16 text; save it as UTF-8 (or in its own 8-bit encoding) and run again" \
  "apparent state: unit 1 named halvok-kx.txt" \
  "layout of the line read: field(5), skip(2), field(48), skip(1), field(24), skip(1), field(41)" \
  "lately reading: line 1 of the file was being read" >"$work/utf16.expected"
if [ "$status" = 2 ] && cmp -s "$work/utf16.err" "$work/utf16.expected" && [ ! -s "$work/utf16.out" ] &&
   [ "$(cd "$work/utf16" && ls)" = "halvok-kx.txt" ] && cmp -s "$work/utf16/halvok-kx.txt" "$work/utf16.dictionary"; then
  pass "UTF-16 dictionary as Notepad's \"Unicode\": refused at line 1, status 2, nothing written"
else
  fail "UTF-16 dictionary: status $status; $(head -c 300 "$work/utf16.err"); folder: $(cd "$work/utf16" && ls | tr '\n' ' ')"
fi

# ---- page names that Windows refuses or takes for something else: refused before any file ----
refused_case() {
  local what="$1" key="$2" cause="$3" folder="$work/refused-$4"
  mkdir -p "$folder"
  dictionary_with_key "$key" >"$folder/halvok-kx.txt"
  local status
  status=$(run_windows "$folder")
  printf '%s\r\n' "open: $cause" "apparent state: unit 3 named $key.htm" \
    "lately neither read nor written: the unit was not connected" \
    "key \"$key\" on line 51 of halvok-kx.txt: page $key.htm" >"$folder.expected"
  if [ "$status" != 2 ]; then
    fail "refused $what: status $status, not 2"
  elif ! cmp -s "$folder.err" "$folder.expected"; then
    fail "refused $what: the diagnostic is $(head -c 300 "$folder.err")"
  elif [ "$(cd "$folder" && ls | tr '\n' ' ')" != "halvok-kx.txt " ]; then
    fail "refused $what: the folder holds $(cd "$folder" && ls | tr '\n' ' ')"
  elif [ -s "$folder.out" ]; then
    fail "refused $what: the console took $(head -c 100 "$folder.out")"
  else
    pass "refused $what: '$key.htm', status 2, its key and line named, nothing made"
  fi
}
refused_case "a device name with blanks" "CON  " "the file name is a device's name on Windows" con
refused_case "a device name in lower case" "nul  " "the file name is a device's name on Windows" nul
refused_case "a printer port" "LPT1 " "the file name is a device's name on Windows" lpt1
refused_case "a colon (a stream of another file)" "12:34" \
  "the file name holds a ':', which names a stream of another file on Windows" colon
refused_case "a backslash" '..\ab' "the file name holds a '\\': files are opened in the working folder only" backslash
refused_case "a wildcard" "12*34" 'the file name holds one of * ? " < > |, which Windows refuses' wildcard
refused_case "a redirection" "12>34" 'the file name holds one of * ? " < > |, which Windows refuses' redirection
refused_case "a key that is not UTF-8" $'\xe9    ' "the file name is not UTF-8, which names are read as on Windows" latin1

# ---- a refused key at the last entry line over a live site: every file keeps its bytes and time ----
mkdir -p "$work/refused-live"
cp -a "$work/windows"/. "$work/refused-live/"
awk 'NR == 26405 { $0 = "CON  " substr($0, 6) } { print }' "$work/sample/halvok-kx.txt" >"$work/refused-live/halvok-kx.txt"
touch -d '2001-01-01 00:00:00' "$work/refused-live"/*
status=$(run_windows "$work/refused-live")
newer=$(find "$work/refused-live" -newermt '2002-01-01' | grep -c -v '^'"$work/refused-live"'$')
printf '%s\r\n' "open: the file name is a device's name on Windows" "apparent state: unit 3 named CON  .htm" \
  "lately neither read nor written: the unit was not connected" \
  'key "CON  " on line 26405 of halvok-kx.txt: page CON  .htm' >"$work/refused-live.expected"
if [ "$status" = 2 ] && cmp -s "$work/refused-live.err" "$work/refused-live.expected" && [ ! -s "$work/refused-live.out" ] &&
   [ "$newer" = 0 ] && diff -r -q -x halvok-kx.txt "$work/windows" "$work/refused-live" >/dev/null; then
  pass "a refused key at the last entry line over a live site: status 2, every file as it was, bytes and time"
else
  fail "a refused key over a live site: status $status, $newer files newer; $(head -c 300 "$work/refused-live.err")"
fi

# ---- a key in UTF-8 outside ASCII: the file is the one its percent-encoded link names ----
mkdir -p "$work/utf8"
dictionary_with_key $'\xc3\xa9   ' >"$work/utf8/halvok-kx.txt"
# Wine keeps a name's characters on Linux in the locale's encoding: a UTF-8 locale here.
status=$(LC_ALL=C.UTF-8 run_windows "$work/utf8")
if [ "$status" = 0 ] && [ -f "$work/utf8/"$'\xc3\xa9   .htm' ] &&
   grep -q 'href="%C3%A9%20%20%20.htm"' "$work/utf8/cindex.html" &&
   [ "$(cd "$work/utf8" && ls | tr '\n' ' ')" = "20000.htm 20001.htm cindex.html filename.txt halvok-kx.txt "$'\xc3\xa9   .htm ' ]; then
  pass "a UTF-8 key: the page is the file its link %C3%A9%20%20%20.htm names"
else
  fail "a UTF-8 key: status $status, the folder holds $(cd "$work/utf8" && ls | od -c | head -5)"
fi

# ---- two keys whose names differ only in letter case: the run ends before any page ----
mkdir -p "$work/case"
awk 'BEGIN {
  printf "26404  %-48s %-24s %-41s\n", "Test dictionary", "UTF-8", "test conversion"
  for (k = 1; k <= 26404; ++k) print (k < 4 ? "abcde" : k == 4 ? "ABCDE" : "20000") " entry " k
}' >"$work/case/halvok-kx.txt"
status=$(run_windows "$work/case")
printf '%s\r\n' "open: the page name differs from another page's only in letter case, which Windows, macOS and FAT ignore: one file for both" \
  "apparent state: unit 3 named ABCDE.htm" "lately neither read nor written: the unit was not connected" \
  'key "abcde" on line 2 of halvok-kx.txt: page abcde.htm' 'key "ABCDE" on line 5 of halvok-kx.txt: page ABCDE.htm' \
  >"$work/case.expected"
if [ "$status" = 2 ] && cmp -s "$work/case.err" "$work/case.expected" && [ "$(ls "$work/case")" = halvok-kx.txt ] &&
   [ ! -s "$work/case.out" ]; then
  pass "keys abcde and ABCDE: refused before any page, status 2, both keys and lines named"
else
  fail "keys abcde and ABCDE: status $status, $(head -c 300 "$work/case.err"), the folder holds $(ls "$work/case" | tr '\n' ' ')"
fi

# ---- a key changed only in letter case: its page takes the key's spelling, which a check tells ----
mkdir -p "$work/respell" "$work/respell-fresh"
dictionary_with_key ABCDE >"$work/respell/halvok-kx.txt"
status=$(run_windows "$work/respell")
dictionary_with_key abcde >"$work/respell/halvok-kx.txt"
dictionary_with_key abcde >"$work/respell-fresh/halvok-kx.txt"
fresh_status=$(run_windows "$work/respell-fresh")
check_status=$(cd "$work/respell" && "$wine_run" "$exe" --check >"$work/respell.check-out" 2>"$work/respell.check-err" </dev/null; echo $?)
if [ "$status" != 0 ] || [ "$fresh_status" != 0 ] || [ ! -f "$work/respell/ABCDE.htm" ]; then
  fail "a key changed only in letter case: the first runs: status $status and $fresh_status; $(ls "$work/respell" | tr '\n' ' ')"
elif [ "$check_status" != 1 ] || ! grep -qx $'rename abcde.htm\r' "$work/respell.check-out" ||
     ! grep -qx $'2 of 5 files would change\r' "$work/respell.check-out" || [ ! -f "$work/respell/ABCDE.htm" ]; then
  fail "a key changed only in letter case, --check: status $check_status; $(tr -d '\r' <"$work/respell.check-out" | head -5 | tr '\n' '|')"
else
  status=$(run_windows "$work/respell")
  check_status=$(cd "$work/respell" && "$wine_run" "$exe" --check >"$work/respell.check-out" 2>"$work/respell.check-err" </dev/null; echo $?)
  if [ "$status" = 0 ] && [ "$(cd "$work/respell" && ls | tr '\n' ' ')" = "20000.htm 20001.htm abcde.htm cindex.html filename.txt halvok-kx.txt " ] &&
     diff -r -q "$work/respell-fresh" "$work/respell" >/dev/null && [ "$check_status" = 0 ]; then
    pass "a key changed only in letter case: --check tells 'rename abcde.htm', status 1; the run renames ABCDE.htm to abcde.htm, a fresh run's site; then up to date"
  else
    fail "a key changed only in letter case: status $status, check $check_status; the folder holds $(cd "$work/respell" && ls | tr '\n' ' ')"
  fi
fi

# ---- two keys that differ only in the case of a UTF-8 letter: the same ----
mkdir -p "$work/case-utf8"
awk 'BEGIN {
  printf "26404  %-48s %-24s %-41s\n", "Test dictionary", "UTF-8", "test conversion"
  for (k = 1; k <= 26404; ++k) print (k < 3 ? "\303\251   " : k == 3 ? "\303\211   " : "20000") " entry " k
}' >"$work/case-utf8/halvok-kx.txt"
status=$(LC_ALL=C.UTF-8 run_windows "$work/case-utf8")
printf '%s\r\n' "open: the page name differs from another page's only in letter case, which Windows, macOS and FAT ignore: one file for both" \
  $'apparent state: unit 3 named \xc3\x89   .htm' "lately neither read nor written: the unit was not connected" \
  $'key "\xc3\xa9   " on line 2 of halvok-kx.txt: page \xc3\xa9   .htm' \
  $'key "\xc3\x89   " on line 4 of halvok-kx.txt: page \xc3\x89   .htm' >"$work/case-utf8.expected"
if [ "$status" = 2 ] && cmp -s "$work/case-utf8.err" "$work/case-utf8.expected" &&
   [ "$(ls "$work/case-utf8")" = halvok-kx.txt ] && [ ! -s "$work/case-utf8.out" ]; then
  pass "keys e and E with an acute accent in UTF-8: refused before any page, status 2, both keys and lines named"
else
  fail "keys e and E with an acute accent in UTF-8: status $status, $(head -c 300 "$work/case-utf8.err"), the folder holds $(ls "$work/case-utf8" | tr '\n' ' ')"
fi

# ---- two runs started together in one folder: one converts, the other refuses at once ----
for round in 1 2 3; do
  folder="$work/together-$round"
  mkdir -p "$folder"
  cp "$work/sample"/* "$folder/"
  (cd "$folder" && "$wine_run" "$exe" >"$folder.out1" 2>"$folder.err1" </dev/null; echo $? >"$folder.status1") &
  first=$!
  (cd "$folder" && "$wine_run" "$exe" >"$folder.out2" 2>"$folder.err2" </dev/null; echo $? >"$folder.status2") &
  second=$!
  wait "$first" "$second"
  statuses="$(cat "$folder.status1") $(cat "$folder.status2")"
  case "$statuses" in
    "0 2") winner=1 loser=2 ;;
    "2 0") winner=2 loser=1 ;;
    *) fail "two runs together, round $round: statuses $statuses; standard error: $(head -c 200 "$folder.err1") | $(head -c 200 "$folder.err2"); standard output ends: $(tail -c 60 "$folder.out1" | tr -d '\r') | $(tail -c 60 "$folder.out2" | tr -d '\r')"; continue ;;
  esac
  printf 'start: another run holds this folder\r\napparent state: no file opened; one run at a time in a folder\r\n' >"$folder.expected"
  if ! cmp -s "$folder.err$loser" "$folder.expected" || [ -s "$folder.out$loser" ]; then
    fail "two runs together, round $round: the refusal says $(head -c 200 "$folder.err$loser")"
  elif ! diff -r -q "$work/windows" "$folder" >/dev/null || ! cmp -s "$folder.out$winner" "$work/windows.out"; then
    fail "two runs together, round $round: the site is not a single run's"
  else
    pass "two runs together, round $round: one converts (a single run's site), the other refuses, status 2"
  fi
done

# ---- one run per folder across sessions, computers and both builds: a run under way in a ----
# ---- second Wine prefix (a wineserver of its own, which shares no mutex and no share mode with ----
# ---- the first: as another session or another computer on a shared folder) or of the Linux build ----
# ---- refuses a run started in the same folder, in both orders; a run killed lets the next one in ----
second_prefix="$windows_build/wine-prefix-2"
# Runs build $2 (windows, windows-2: in the second prefix, or linux) in folder $1, as the first
# run; standard output into a FIFO this shell reads, into $1.out1, up to the progress line
# "Entries left to write =  25000": the run has taken its hold, read and closed the dictionary
# and written pages, and stops on the full pipe until finish_first reads on. Status 1 when the
# line never came.
start_first() {
  local folder="$1" build="$2" line
  rm -f "$folder.fifo" && mkfifo "$folder.fifo"
  case "$build" in
    windows) (cd "$folder" && exec "$wine_run" "$exe" >"$folder.fifo" 2>"$folder.err1" </dev/null) & ;;
    windows-2) (cd "$folder" && WINEPREFIX="$second_prefix" exec "$wine_run" "$exe" >"$folder.fifo" 2>"$folder.err1" </dev/null) & ;;
    linux) (cd "$folder" && exec "$linux_build/halvok-kx" >"$folder.fifo" 2>"$folder.err1" </dev/null) & ;;
  esac
  first_pid=$!
  exec 8<"$folder.fifo"
  : >"$folder.out1"
  while IFS= read -r -u 8 line; do
    printf '%s\n' "$line" >>"$folder.out1"
    [ "${line%$'\r'}" = " Entries left to write =  25000" ] && return 0
  done
  return 1
}
# Reads the first run's standard output to its end; the run's status into first_status.
finish_first() {
  cat <&8 >>"$1.out1"
  exec 8<&-
  wait "$first_pid"
  first_status=$?
}
# Runs build $2 (as above) in folder $1 as the second run, console into $1.out2 and $1.err2; the status.
run_second() {
  case "$2" in
    windows) (cd "$1" && "$wine_run" "$exe" >"$1.out2" 2>"$1.err2" </dev/null) ;;
    windows-2) (cd "$1" && WINEPREFIX="$second_prefix" "$wine_run" "$exe" >"$1.out2" 2>"$1.err2" </dev/null) ;;
    linux) (cd "$1" && "$linux_build/halvok-kx" >"$1.out2" 2>"$1.err2" </dev/null) ;;
  esac
  echo $?
}
# Every name of folder $1 with its size and time of last change, to the nanosecond.
listing() { (cd "$1" && ls -l --time-style=+%s.%N); }
refusal=$'start: another run holds this folder\napparent state: no file opened; one run at a time in a folder\n'
# The first run's build, the second's, and what the row is.
for pair in "windows windows-2 two Wine prefixes" "windows-2 windows two Wine prefixes, the other way" \
            "linux windows the Linux build first, the Windows build second" \
            "windows linux the Windows build first, the Linux build second"; do
  read -r first second what <<<"$pair"
  folder="$work/across-$first-$second"
  mkdir -p "$folder"
  cp "$work/sample"/* "$folder/"
  if ! start_first "$folder" "$first"; then
    finish_first "$folder"
    fail "$what: the first run stopped early, status $first_status; $(head -c 300 "$folder.err1")"
    continue
  fi
  # Once the first run stops on its pipe, nothing in the folder changes until the second has ended.
  listed="$(listing "$folder")"
  for _ in $(seq 60); do
    sleep 0.5
    [ "$(listing "$folder")" = "$listed" ] && break
    listed="$(listing "$folder")"
  done
  status=$(run_second "$folder" "$second")
  unchanged=yes
  [ "$(listing "$folder")" = "$listed" ] || unchanged=no
  finish_first "$folder"
  if [ "$second" = linux ]; then printf '%s' "$refusal"; else printf '%s' "$refusal" | crlf; fi >"$folder.expected"
  reference=windows
  [ "$first" = linux ] && reference=linux
  if [ "$status" != 2 ] || ! cmp -s "$folder.err2" "$folder.expected" || [ -s "$folder.out2" ]; then
    fail "$what: the second run's status $status, standard error: $(head -c 300 "$folder.err2")"
  elif [ "$unchanged" != yes ]; then
    fail "$what: the second run changed the folder while the first was under way"
  elif [ "$first_status" != 0 ] || ! diff -r -q "$work/$reference" "$folder" >/dev/null ||
       ! cmp -s "$folder.out1" "$work/$reference.out"; then
    fail "$what: the first run's status $first_status, or not a single run's site; $(head -c 300 "$folder.err1")"
  else
    pass "$what at once: the second, started late in the first, refuses (status 2, touching nothing); the site is the first's alone"
  fi
done
# A run in the second prefix killed (kill -9 of its Wine process): its lock goes with it.
folder="$work/across-killed"
mkdir -p "$folder"
cp "$work/sample"/* "$folder/"
if start_first "$folder" windows-2; then
  kill -9 "$first_pid"
  finish_first "$folder" 2>/dev/null  # no word from the shell of the killed run
  status=$(run_second "$folder" linux)
  if [ "$first_status" = 137 ] && [ "$status" = 0 ] && diff -r -q "$work/linux" "$folder" >/dev/null &&
     cmp -s "$folder.out2" "$work/linux.out"; then
    pass "a run killed in the second prefix: its hold goes with it; a run of the Linux build then converts the whole site"
  else
    fail "a run killed in the second prefix: status $first_status, then $status; $(head -c 300 "$folder.err2")"
  fi
else
  finish_first "$folder"
  fail "a run killed in the second prefix: the run stopped early, status $first_status; $(head -c 300 "$folder.err1")"
fi
WINEPREFIX="$second_prefix" WINEDEBUG=-all wineserver -k 2>/dev/null || true

# ---- a name Wine shows as a plain file that is a Unix link to another folder: never stale, ----
# ---- never held; its final path is the target's ----
mkdir -p "$work/link-stale" "$work/link-other"
cp -a "$work/windows"/. "$work/link-stale/"
first_page="$(awk 'NR == 2 { print substr($0, 1, 5) }' "$work/sample/halvok-kx.txt")"
sed "s/&#$first_page;/\&#99999;/" "$work/link-stale/$first_page.htm" >"$work/link-other/99999.htm"
cp "$work/link-other/99999.htm" "$work/link-other.page"
ln -s ../link-other/99999.htm "$work/link-stale/99999.htm"
for args in "" "--prune"; do
  status=$(cd "$work/link-stale" && "$wine_run" "$exe" $args >"$work/link-stale.out" 2>"$work/link-stale.err" </dev/null; echo $?)
  if [ "$status" = 0 ] && [ -z "$(grep -v '^note: ' "$work/link-stale.err")" ] && [ -L "$work/link-stale/99999.htm" ] &&
     cmp -s "$work/link-other/99999.htm" "$work/link-other.page" && cmp -s "$work/windows.out" "$work/link-stale.out"; then
    pass "a page-shaped Unix link to another folder${args:+, $args}: not a stale page, the link and its target left alone, status 0"
  else
    fail "a page-shaped Unix link to another folder${args:+, $args}: status $status; $(grep -v '^note: ' "$work/link-stale.err" | head -c 300); target: $(ls "$work/link-other")"
  fi
done
# The dictionary a Unix link to another folder's: a run through the link holds no lock on the
# target, so a run in the target's own folder is not refused.
folder="$work/link-dictionary"
mkdir -p "$folder" "$work/link-target"
cp "$work/sample"/* "$work/link-target/"
cp "$work/sample/halvok_readme.htm" "$folder/"
ln -s ../link-target/halvok-kx.txt "$folder/halvok-kx.txt"
if start_first "$folder" windows; then
  status=$(run_second "$work/link-target" windows)
  finish_first "$folder"
  if [ "$status" = 0 ] && [ "$first_status" = 0 ] && diff -r -q "$work/windows" "$work/link-target" >/dev/null &&
     cmp -s "$work/link-target.out2" "$work/windows.out"; then
    pass "a dictionary linked from another folder: a run there leaves the target unheld; a run in the target's folder converts, status 0"
  else
    fail "a dictionary linked from another folder: the target folder's run: status $status, $(head -c 300 "$work/link-target.err2"); the linked run: $first_status"
  fi
else
  finish_first "$folder"
  fail "a dictionary linked from another folder: the run through the link stopped early, status $first_status; $(head -c 300 "$folder.err1")"
fi

# ---- two names of the run on one file, made from the Unix side: the listing's file numbers ----
# ---- refuse them before the run converts an entry (nothing on standard output) or writes a ----
# ---- byte, even to the page it meets last ----
last_key="$(awk 'END { print substr($0, 1, 5) }' "$work/sample/halvok-kx.txt")"
for link in "hard cindex.html" "symbolic cindex.html" "hard filename.txt"; do
  kind=${link% *}
  other=${link#* }
  folder="$work/one-file-$kind-${other%%.*}"
  mkdir -p "$folder"
  cp -a "$work/windows"/. "$folder/"
  cp "$folder/$last_key.htm" "$folder.page"
  rm "$folder/$other"
  if [ "$kind" = hard ]; then ln "$folder/$last_key.htm" "$folder/$other"; else ln -s "$last_key.htm" "$folder/$other"; fi
  printf '%s\r\n' "open: the file system takes this name for another that this run wrote: one file for both" \
    "apparent state: unit 3 named $last_key.htm" "lately neither read nor written: the unit was not connected" \
    "$last_key.htm and $other are one file" >"$folder.expected"
  status=$(run_windows "$folder")
  if [ "$status" = 2 ] && grep -v '^note: ' "$folder.err" | cmp -s - "$folder.expected" && [ ! -s "$folder.out" ] &&
     cmp -s "$folder/$last_key.htm" "$folder.page"; then
    pass "$other a $kind link to the last page, $last_key.htm: refused from the listing, status 2, the page's bytes as they were"
  else
    fail "$other a $kind link to the last page: status $status, $(grep -v '^note: ' "$folder.err" | head -c 300); $(wc -c <"$folder.out") bytes of progress; the page $(cmp -s "$folder/$last_key.htm" "$folder.page" && echo unchanged || echo changed)"
  fi
done

# ---- two tmpfs mounts (a volume serial of 0 under Wine, every mount's files numbered from 1): ----
# ---- told apart by their volume paths ----
tmpfs_a="$work/tmpfs-a"
tmpfs_b="$work/tmpfs-b"
mkdir -p "$tmpfs_a" "$tmpfs_b"
if ! mount -t tmpfs halvok-a "$tmpfs_a" 2>/dev/null || ! mount -t tmpfs halvok-b "$tmpfs_b" 2>/dev/null; then
  umount "$tmpfs_a" 2>/dev/null
  echo "SKIP: two tmpfs folders: no tmpfs can be mounted here"
elif [ "$(stat -c %i "$tmpfs_a")" != "$(stat -c %i "$tmpfs_b")" ]; then
  echo "SKIP: two tmpfs folders: the two mounts' folders have numbers of their own ($(stat -c %i "$tmpfs_a" "$tmpfs_b" | tr '\n' ' '))"
else
  # A run under way in one, another started in the other: both convert.
  cp "$work/sample"/* "$tmpfs_a/"
  cp "$work/sample"/* "$tmpfs_b/"
  if start_first "$tmpfs_a" windows; then
    status=$(run_second "$tmpfs_b" windows)
    finish_first "$tmpfs_a"
    if [ "$status" = 0 ] && [ "$first_status" = 0 ] && diff -r -q "$work/windows" "$tmpfs_a" >/dev/null &&
       diff -r -q "$work/windows" "$tmpfs_b" >/dev/null; then
      pass "two tmpfs folders of one number: a run in each at once, both convert, status 0"
    else
      fail "two tmpfs folders of one number: the second run's status $status, $(head -c 300 "$tmpfs_b.err2"); the first's $first_status"
    fi
  else
    finish_first "$tmpfs_a"
    fail "two tmpfs folders: the first run stopped early, status $first_status; $(head -c 300 "$tmpfs_a.err1")"
  fi
  # Standard output into a file of the other mount, mounted anew, that has the number of the
  # index: no file of the run.
  index_number="$(stat -c %i "$tmpfs_a/cindex.html")"
  umount "$tmpfs_b" && mount -t tmpfs halvok-b "$tmpfs_b"
  output=""
  for k in $(seq 200); do
    : >"$tmpfs_b/out-$k"
    if [ "$(stat -c %i "$tmpfs_b/out-$k")" = "$index_number" ]; then output="out-$k"; break; fi
  done
  if [ -z "$output" ]; then
    echo "SKIP: standard output on another tmpfs with the index's number: none of 200 files there got it"
  else
    status=$(cd "$tmpfs_a" && "$wine_run" "$ctrl_helper" none 'Z:'"${tmpfs_b//\//\\}\\$output" 'Z:'"${work//\//\\}"'\tmpfs-a.err' "$exe" \
      </dev/null >"$work/tmpfs-a.helper" 2>&1; echo $?)
    if [ "$status" = 0 ] && cmp -s "$tmpfs_b/$output" "$work/windows.out" && diff -r -q "$work/windows" "$tmpfs_a" >/dev/null; then
      pass "standard output into a file of another tmpfs with the number of cindex.html: not the index; the run converts, status 0"
    else
      fail "standard output on another tmpfs with the index's number: status $status, $(head -c 200 "$work/tmpfs-a.err") $(head -c 200 "$work/tmpfs-a.helper")"
    fi
  fi
  umount "$tmpfs_a" "$tmpfs_b"
fi

# ---- standard output redirected into the run's own index, as cmd's > makes it ----
mkdir -p "$work/own-index"
cp "$work/sample"/* "$work/own-index/"
status=$(cd "$work/own-index" && "$wine_run" "$ctrl_helper" none cindex.html 'Z:'"${work//\//\\}"'\own-index.err' "$exe" \
  </dev/null >"$work/own-index.helper" 2>&1; echo $?)
printf 'open: the same file as standard output\r\napparent state: unit 24 named cindex.html\r\n' >"$work/own-index.expected"
if [ "$status" = 2 ] && head -c "$(stat -c %s "$work/own-index.expected")" "$work/own-index.err" | cmp -s - "$work/own-index.expected" &&
   [ ! -s "$work/own-index/cindex.html" ]; then
  pass "standard output into cindex.html: refused before a byte goes to it, status 2"
else
  fail "standard output into cindex.html: status $status, $(head -c 200 "$work/own-index.err") $(head -c 200 "$work/own-index.helper")"
fi

# ---- a standard stream redirected by the Unix shell (a handle Wine gives no path): still known ----
# Standard error appended to the dictionary: refused as the same file, nothing written to it.
mkdir -p "$work/unix-error"
cp "$work/sample"/* "$work/unix-error/"
status=$(cd "$work/unix-error" && "$wine_run" "$exe" >"$work/unix-error.out" 2>>halvok-kx.txt </dev/null; echo $?)
if [ "$status" = 2 ] && cmp -s "$work/unix-error/halvok-kx.txt" "$work/sample/halvok-kx.txt" &&
   diff -q <(ls "$work/unix-error") <(ls "$work/sample") >/dev/null; then
  pass "standard error appended to halvok-kx.txt by the Unix shell: refused, status 2, the dictionary as it was"
else
  fail "standard error appended to halvok-kx.txt by the Unix shell: status $status, $(($(stat -c %s "$work/unix-error/halvok-kx.txt") - $(stat -c %s "$work/sample/halvok-kx.txt"))) bytes added"
fi
# Standard error appended to a stale page in a check with --prune: not stale, nor counted, nor removed.
mkdir -p "$work/unix-stale"
cp -a "$work/windows"/. "$work/unix-stale/"
unix_key="$(awk 'NR == 2 { print substr($0, 1, 5) }' "$work/sample/halvok-kx.txt")"
sed "s/&#$unix_key;/\&#99999;/" "$work/unix-stale/$unix_key.htm" >"$work/unix-stale/99999.htm"
cp "$work/unix-stale/99999.htm" "$work/unix-stale.page"
status=$(cd "$work/unix-stale" && "$wine_run" "$exe" --check --prune >"$work/unix-stale.out" 2>>99999.htm </dev/null; echo $?)
if [ "$status" = 0 ] && [ "$(tail -n 1 "$work/unix-stale.out")" = $'up to date\r' ] && ! grep -q 99999 "$work/unix-stale.out" &&
   [ -f "$work/unix-stale/99999.htm" ] && is_prefix "$work/unix-stale.page" "$work/unix-stale/99999.htm"; then
  pass "--check --prune, standard error appended to a stale page by the Unix shell: not counted, up to date, status 0"
else
  fail "--check --prune, standard error appended to a stale page by the Unix shell: status $status, $(tail -c 200 "$work/unix-stale.out")"
fi

# ---- started without a standard output: the first progress line fails, before any file ----
mkdir -p "$work/no-output"
cp "$work/sample"/* "$work/no-output/"
status=$(cd "$work/no-output" && "$wine_run" "$ctrl_helper" no-output unused 'Z:'"${work//\//\\}"'\no-output.err' "$exe" \
  </dev/null >"$work/no-output.helper" 2>&1; echo $?)
printf 'lio: Bad file descriptor\r\napparent state: unit 6 (unnamed)\r\n' >"$work/no-output.expected"
if [ "$status" = 2 ] && head -c "$(stat -c %s "$work/no-output.expected")" "$work/no-output.err" | cmp -s - "$work/no-output.expected" &&
   diff -q <(ls "$work/no-output") <(ls "$work/sample") >/dev/null; then
  pass "no standard output: lio: Bad file descriptor, status 2, no file written"
else
  fail "no standard output: status $status, $(head -c 200 "$work/no-output.err") $(ls "$work/no-output" | head -3)"
fi

# ---- files other programs hold, a folder under a page's name: Windows' reasons, nothing lost ----
# tests/windows/hold-file.exe holds a file as another program may: no sharing, reading shared
# alone, a view mapped into memory. Each row: the run's status and exact diagnostic (the sample's
# notes of its long lines aside), the held file as it was, then after its release a rerun that
# writes the site exactly.
hold_helper="$("$wine_run" winepath -w "$windows_build/tests/hold-file.exe" 2>/dev/null)"
first_key="$(awk 'NR == 2 { print substr($0, 1, 5) }' "$work/sample/halvok-kx.txt")"
second_key="$(awk -v first="$first_key" 'NR > 1 && substr($0, 1, 5) != first { print substr($0, 1, 5); exit }' "$work/sample/halvok-kx.txt")"
first_entries="$(awk -v first="$first_key" 'NR > 1 && substr($0, 1, 5) == first' "$work/sample/halvok-kx.txt" | wc -l)"
# Entry line 3 gets another first text column: the first page changes, as long as it was.
awk 'NR == 3 { $0 = substr($0, 1, 5) "~" substr($0, 7) } { print }' "$work/sample/halvok-kx.txt" >"$work/held-changed.txt"
# The first page's last entry line takes the second page's key: the first page gets shorter.
awk -v line=$((first_entries + 1)) -v key="$second_key" 'NR == line { $0 = key substr($0, 6) } { print }' \
  "$work/sample/halvok-kx.txt" >"$work/held-shorter.txt"
# The site each dictionary makes when nothing is held.
for edit in changed shorter; do
  mkdir -p "$work/held-site-$edit"
  cp "$work/sample"/* "$work/held-site-$edit/"
  cp "$work/held-$edit.txt" "$work/held-site-$edit/halvok-kx.txt"
  [ "$(run_windows "$work/held-site-$edit")" = 0 ] || fail "held files: the site of the $edit dictionary: $(head -c 200 "$work/held-site-$edit.err")"
done
cp -a "$work/windows" "$work/held-site-sample"
cp "$work/windows.out" "$work/held-site-sample.out"
# Starts hold-file.exe holding file $2 as $1 says, and waits until it holds it: it lets go when
# fd 9 closes (release_file).
hold_file() {
  rm -f "$work/hold.fifo" "$work/hold.out"
  mkfifo "$work/hold.fifo"
  "$wine_run" "$hold_helper" "$1" "$(WINEDEBUG=-all "$wine_run" winepath -w "$2" 2>/dev/null)" <"$work/hold.fifo" >"$work/hold.out" 2>&1 &
  holder=$!
  exec 9>"$work/hold.fifo"
  local waited=0
  until grep -q '^held' "$work/hold.out" 2>/dev/null; do
    if ! kill -0 "$holder" 2>/dev/null || [ "$waited" -ge 600 ]; then return 1; fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
release_file() {
  exec 9>&-
  wait "$holder"
}
# held_case WHAT HOW DICTIONARY FILE LINE...: in a copy of the sample's site with DICTIONARY (changed,
# shorter or sample), FILE held as HOW says ("folder": a folder put in its place) while the program
# runs; each LINE is one line the diagnostic must be, in order.
held_case() {
  local what="$1" how="$2" dictionary="$3" name="$4" folder="$work/held-$5"
  shift 5
  mkdir -p "$folder"
  cp -a "$work/windows"/. "$folder/"
  cp "$work/held-site-$dictionary/halvok-kx.txt" "$folder/halvok-kx.txt"
  printf '%s\r\n' "$@" >"$folder.expected"
  local status rerun
  if [ "$how" = folder ]; then
    rm "$folder/$name"
    mkdir "$folder/$name"
    status=$(run_windows "$folder")
    [ -d "$folder/$name" ] && [ -z "$(ls "$folder/$name")" ] || status="$status (the folder changed)"
    rmdir "$folder/$name"
  else
    cp "$folder/$name" "$folder.before"
    if ! hold_file "$how" "$folder/$name"; then
      fail "$what: hold-file.exe did not hold $name: $(head -c 200 "$work/hold.out")"
      exec 9>&-
      return
    fi
    status=$(run_windows "$folder")
    release_file
    cmp -s "$folder/$name" "$folder.before" || status="$status ($name changed)"
  fi
  grep -v '^note: ' "$folder.err" >"$folder.said"
  if [ "$status" != 2 ] || ! cmp -s "$folder.said" "$folder.expected"; then
    fail "$what: status $status, the diagnostic: $(head -c 400 "$folder.said")"
    return
  fi
  rerun=$(run_windows "$folder")
  if [ "$rerun" = 0 ] && diff -r -q "$work/held-site-$dictionary" "$folder" >/dev/null &&
     cmp -s "$work/held-site-$dictionary.out" "$folder.out"; then
    pass "$what: status 2, $(head -n 1 "$folder.expected" | tr -d '\r'); $name as it was, and after its release a rerun writes the site exactly"
  else
    fail "$what: the rerun after the release: status $rerun, or another site; $(head -c 200 "$folder.err")"
  fi
}
held_case "a page held with no sharing" share-none changed "$first_key.htm" share-none \
  "open: the file is in use by another program" "apparent state: unit 3 named $first_key.htm" \
  "lately neither read nor written: the unit was not connected"
held_case "the dictionary held with no sharing" share-none sample halvok-kx.txt dictionary \
  "open: the file is in use by another program" "apparent state: unit 1 named halvok-kx.txt" \
  "lately neither read nor written: the unit was not connected"
held_case "a page held sharing reading alone" share-read changed "$first_key.htm" share-read \
  "list output start: can't write file" "apparent state: unit 3 named $first_key.htm" \
  'layout of the formatted line: "<br>", field(194)' "lately writing: line 4 of the file was being written" \
  "$first_key.htm could be opened only for reading: the file is in use by another program"
# The page's header and title lines and its entries but the last equal the old ones: only they are in the file.
held_case "a page that must get shorter, mapped into memory" map shorter "$first_key.htm" map \
  "endfile: truncation failed in endfile" "apparent state: unit 3 named $first_key.htm" \
  "lately writing: $((2 + first_entries - 1)) lines written, then the unit was closed" \
  "$first_key.htm could not be cut: the file is mapped into memory by another program"
held_case "a folder under a page's name" folder sample "$second_key.htm" folder \
  "open: not a regular file (a folder)" "apparent state: unit 3 named $second_key.htm" \
  "lately neither read nor written: the unit was not connected"

# ---- --check while a page is held sharing reading alone: the run's answer, from a check ----
# A page that must change, held so: the check answers 2 with the very diagnostic the run then
# gives, touching nothing; the run fails so, the page's bytes as they were. A page held so that
# needs no change: the check is up to date, as it needs no write access to it.
held_check_expected="$work/held-check.expected"
printf '%s\r\n' "list output start: can't write file" "apparent state: unit 3 named $first_key.htm" \
  'layout of the formatted line: "<br>", field(194)' "lately writing: line 4 of the file was being written" \
  "$first_key.htm could be opened only for reading: the file is in use by another program" >"$held_check_expected"
folder="$work/held-check"
mkdir -p "$folder"
cp -a "$work/windows"/. "$folder/"
cp "$work/held-changed.txt" "$folder/halvok-kx.txt"
touch -d '2001-01-01 00:00:00' "$folder"/*
cp -a "$folder" "$folder.before"
if ! hold_file share-read "$folder/$first_key.htm"; then
  fail "--check, a page held sharing reading alone: hold-file.exe did not hold it: $(head -c 200 "$work/hold.out")"
  exec 9>&-
else
  check_status=$(cd "$folder" && "$wine_run" "$exe" --check >"$folder.check-out" 2>"$folder.check-err" </dev/null; echo $?)
  newer=$(find "$folder" -mindepth 1 -newermt '2002-01-01' | wc -l)
  diff -r -q "$folder.before" "$folder" >/dev/null || newer="$newer (the folder's bytes changed)"
  status=$(run_windows "$folder")
  release_file
  grep -v '^note: ' "$folder.check-err" >"$folder.check-said"
  grep -v '^note: ' "$folder.err" >"$folder.said"
  if [ "$check_status" = 2 ] && [ "$newer" = 0 ] && cmp -s "$folder.check-said" "$held_check_expected" &&
     cmp -s "$folder.check-said" "$folder.said" && cmp -s "$folder.check-err" "$folder.err" &&
     ! grep -q 'up to date' "$folder.check-out"; then
    pass "--check, a page that must change held sharing reading alone: status 2, the run's diagnostic exactly, nothing touched"
  else
    fail "--check, a page that must change held sharing reading alone: status $check_status, $newer files touched; the check said: $(head -c 400 "$folder.check-said") / the run said: $(head -c 400 "$folder.said")"
  fi
  if [ "$status" = 2 ] && cmp -s "$folder.said" "$held_check_expected" &&
     cmp -s "$folder/$first_key.htm" "$folder.before/$first_key.htm"; then
    pass "the run after that check, the page still held: status 2, the same diagnostic, the page's bytes as they were"
  else
    fail "the run after the check, a page held sharing reading alone: status $status; $(head -c 400 "$folder.said")"
  fi
fi
folder="$work/held-check-same"
mkdir -p "$folder"
cp -a "$work/windows"/. "$folder/"
touch -d '2001-01-01 00:00:00' "$folder"/*
if ! hold_file share-read "$folder/$first_key.htm"; then
  fail "--check, a page held sharing reading alone that needs no change: hold-file.exe did not hold it: $(head -c 200 "$work/hold.out")"
  exec 9>&-
else
  check_status=$(cd "$folder" && "$wine_run" "$exe" --check >"$folder.check-out" 2>"$folder.check-err" </dev/null; echo $?)
  release_file
  newer=$(find "$folder" -mindepth 1 -newermt '2002-01-01' | wc -l)
  if [ "$check_status" = 0 ] && [ "$newer" = 0 ] && cmp -s "$folder.check-out" <(printf 'up to date\r\n') &&
     cmp -s "$folder.check-err" "$work/windows.err"; then
    pass "--check, a page held sharing reading alone that needs no change: up to date, status 0, nothing touched"
  else
    fail "--check, a page held sharing reading alone that needs no change: status $check_status, $newer files touched; $(head -c 200 "$folder.check-out") $(head -c 300 "$folder.check-err")"
  fi
fi

# ---- a working directory longer than Windows allows: Wine starts the program in C:\windows ----
# Nothing the program is given names the folder it was started from: it refuses, touching
# nothing, and C:\windows gets no halvok-kx.txt. Given as the argument, the folder converts.
long="$work/long-$(printf 'a%.0s' $(seq 100))/$(printf 'b%.0s' $(seq 100))/$(printf 'c%.0s' $(seq 60))"
mkdir -p "$long"
cp "$work/sample"/* "$long/"
windows_folder="$WINEPREFIX/drive_c/windows"
rm -f "$windows_folder/halvok-kx.txt"
for args in "" "--check"; do
  status=$(cd "$long" && "$wine_run" "$exe" $args >"$work/long.out" 2>"$work/long.err" </dev/null; echo $?)
  # Wine says first where it started the program.
  grep -v '^wine: could not open working directory ' "$work/long.err" >"$work/long.said"
  printf '%s\r\n' "halvok-kx: the working directory is C:\\windows, the Windows folder, where Windows starts a program when the folder it was started from is longer than it allows (260 characters); nothing was done: give the folder as the argument (see halvok-kx --help)" >"$work/long.expected"
  if [ "$status" = 2 ] && cmp -s "$work/long.said" "$work/long.expected" && [ ! -s "$work/long.out" ] &&
     [ ! -e "$windows_folder/halvok-kx.txt" ] && diff -r -q "$work/sample" "$long" >/dev/null; then
    pass "a working directory of ${#long} characters${args:+, $args}: refused, status 2, nothing made there or in C:\\windows"
  else
    fail "a working directory of ${#long} characters${args:+, $args}: status $status; $(head -c 400 "$work/long.said"); C:\\windows: $(ls "$windows_folder" | grep -c halvok)"
  fi
done
# A relative argument is read against that working directory too: refused the same way.
for args in "." "halvok-kx.txt" ".\\halvok-kx.txt"; do
  status=$(cd "$long" && "$wine_run" "$exe" "$args" >"$work/long.out" 2>"$work/long.err" </dev/null; echo $?)
  grep -v '^wine: could not open working directory ' "$work/long.err" >"$work/long.said"
  printf '%s\r\n' "halvok-kx: the working directory is C:\\windows, the Windows folder, where Windows starts a program when the folder it was started from is longer than it allows (260 characters), against which '$args' would be read; nothing was done: give the folder's full path as the argument (see halvok-kx --help)" >"$work/long.expected"
  if [ "$status" = 2 ] && cmp -s "$work/long.said" "$work/long.expected" && [ ! -s "$work/long.out" ] &&
     [ ! -e "$windows_folder/halvok-kx.txt" ] && diff -r -q "$work/sample" "$long" >/dev/null; then
    pass "a working directory of ${#long} characters, '$args' as the argument: refused, status 2, nothing made there or in C:\\windows"
  else
    fail "a working directory of ${#long} characters, '$args' as the argument: status $status; $(head -c 400 "$work/long.said"); C:\\windows: $(ls "$windows_folder" | grep -c halvok)"
  fi
  rm -f "$windows_folder/halvok-kx.txt" "$windows_folder/cindex.html" "$windows_folder/filename.txt"
done
status=$(cd "$work" && "$wine_run" "$exe" "Z:${long//\//\\}" >"$work/long.out" 2>"$work/long.err" </dev/null; echo $?)
if [ "$status" = 0 ] && diff -r -q "$work/windows" "$long" >/dev/null; then
  pass "the same folder given as the argument: the site, exactly"
else
  fail "the long folder given as the argument: status $status; $(head -c 300 "$work/long.err")"
fi

# ---- arguments as given: names in UTF-8 in every refusal; the dictionary as Windows reads ----
# ---- its name (trailing dots and blanks dropped); a stream of a file refused ----
mkdir -p "$work/arguments" "$work/dots"
cp "$work/sample"/* "$work/dots/"
dots="Z:${work//\//\\}\\dots"
refusal_tail="; it takes a folder or a path to halvok-kx.txt, or no argument (see halvok-kx --help)"
chinese=$'\xe4\xb8\xad\xe6\x96\x87'  # 中文 in UTF-8
e_acute=$'\xc3\xa9'                  # é in UTF-8
argument_case() {
  local what="$1" argument="$2" expected="$3" status
  if [ -z "$expected" ]; then  # a conversion: from the dictionary alone
    rm -rf "$work/dots"
    mkdir -p "$work/dots"
    cp "$work/sample"/* "$work/dots/"
  fi
  status=$(cd "$work/arguments" && LC_ALL=C.UTF-8 "$wine_run" "$exe" "$argument" >"$work/arguments.out" 2>"$work/arguments.err" </dev/null; echo $?)
  if [ -z "$expected" ]; then
    if [ "$status" = 0 ] && diff -r -q "$work/windows" "$work/dots" >/dev/null && [ -z "$(ls "$work/arguments")" ]; then
      pass "$what: converts in that folder, the site exactly"
    else
      fail "$what: status $status; $(head -c 300 "$work/arguments.err")"
    fi
  elif [ "$status" = 2 ] && cmp -s "$work/arguments.err" <(printf '%s\r\n' "$expected") && [ ! -s "$work/arguments.out" ] &&
       [ -z "$(ls "$work/arguments")" ] && diff -r -q "$work/sample" "$work/dots" >/dev/null; then
    pass "$what: refused, status 2, the name in UTF-8 as given, nothing made"
  else
    fail "$what: status $status; $(od -c "$work/arguments.err" | head -8)"
  fi
}
argument_case "an unknown option in Chinese" "--$chinese" "halvok-kx: unknown option '--$chinese'$refusal_tail"
argument_case "a folder in Chinese that is not there" "$chinese" \
  "halvok-kx: cannot enter the folder '$chinese': No such file or directory"
argument_case "a folder with an accent that is not there" "$e_acute\\halvok-kx.txt" \
  "halvok-kx: cannot enter the folder '$e_acute\\': No such file or directory"
argument_case "the dictionary's stream" "$dots\\halvok-kx.txt::\$DATA" \
  "halvok-kx: '$dots\\halvok-kx.txt::\$DATA' names a stream of a file, which is neither a folder nor a file named halvok-kx.txt$refusal_tail"
argument_case "a stream of the folder" "$dots:notes" \
  "halvok-kx: '$dots:notes' names a stream of a file, which is neither a folder nor a file named halvok-kx.txt$refusal_tail"
argument_case "the dictionary with a trailing dot" "$dots\\halvok-kx.txt." ""
argument_case "the dictionary with a trailing blank" "$dots\\halvok-kx.txt " ""
argument_case "the dictionary in capitals with dots and blanks after it" "$dots\\HALVOK-KX.TXT. . " ""

# ---- console control events ----
# The complete site with 40 more lines in every file, made once.
old_site="$work/old-site"
mkdir -p "$old_site"
cp "$work/windows"/*.htm "$work/windows"/*.html "$work/windows"/filename.txt "$old_site/"
for file in "$work/sample"/*; do rm -f "$old_site/${file##*/}"; done  # not the program's
tail_lines=$(printf 'old tail\r\n%.0s' $(seq 40))
for file in "$old_site"/*; do
  printf '%s' "$tail_lines" >>"$file"
done
# A folder with the sample dictionary and the older, longer site, so that every file written must be cut.
older_site() {
  mkdir -p "$1"
  cp "$work/sample"/* "$1/"
  cp "$old_site"/* "$1/"
}
# Whether each file in folder $1 (but the dictionary) is either untouched or holds the start
# of the complete run's file and no more: cut where its writing stopped. The old site begins
# with the new bytes, so a file interrupted while they were still equal is left whole.
cut_or_untouched() {
  local file name
  for file in "$1"/*; do
    name=${file##*/}
    [ "$name" = halvok-kx.txt ] && continue
    if [ "$name" = filename.txt ]; then
      # It holds the name of the page being written: one whole line.
      [[ "$(cat "$file")" =~ ^.....\.htm$'\r'$ ]] || {
        echo "  filename.txt: not one page name" >&2
        return 1
      }
      continue
    fi
    cmp -s "$file" "$old_site/$name" || is_prefix "$file" "$work/windows/$name" || {
      echo "  $name: neither the old file nor a start of the new one" >&2
      return 1
    }
  done
}
ctrl_case() {
  local event="$1" folder="$work/ctrl-$1"
  older_site "$folder"
  local status
  status=$(cd "$folder" && timeout 120 "$wine_run" "$ctrl_helper" "$event" 'Z:'"${folder//\//\\}.out" 'Z:'"${folder//\//\\}.err" "$exe" \
    </dev/null >"$folder.helper" 2>&1; echo $?)
  case "$event" in
    c | break)
      if [ "$event" = break ] && [ "$status" = 125 ]; then
        echo "SKIP: Ctrl-Break: Wine cannot send it ($(tr -d '\r' <"$folder.helper" | head -c 200))"
      elif [ "$status" != 1 ] || [ "$(od -An -c "$folder.err" | tr -s ' ')" != " I n t e r r u p t \r \n" ]; then
        fail "Ctrl-$event: status $status, standard error: $(head -c 200 "$folder.err") $(head -c 200 "$folder.helper")"
      elif ! cut_or_untouched "$folder" || cmp -s "$folder/cindex.html" "$work/windows/cindex.html" ||
           ! is_prefix "$folder.out" "$work/windows.out"; then
        fail "Ctrl-$event: a file is not cut where its writing stopped, or the run was complete"
      else
        pass "Ctrl-$event in a console write: Interrupt, status 1, every file cut where its writing stopped"
      fi
      ;;
    c-full-error)
      # Standard error full from the start: the notice cannot go out, and the run must not
      # wait for it for ever (the helper reads standard error only once the run has ended).
      if [ "$status" != 1 ] || [ -n "$(tr -d x <"$folder.err")" ]; then
        fail "Ctrl-C with standard error full: status $status, $(tr -d x <"$folder.err" | head -c 200) $(head -c 200 "$folder.helper")"
      elif ! cut_or_untouched "$folder"; then
        fail "Ctrl-C with standard error full: a file is not cut where its writing stopped"
      else
        pass "Ctrl-C with standard error full: the notice given up after a while, status 1, every file cut"
      fi
      ;;
    c-ignored)
      if [ "$status" = 0 ] && cmp -s "$folder.err" "$work/windows.err" && diff -r -q -x halvok-kx.txt "$work/windows" "$folder" >/dev/null &&
         cmp -s "$folder.out" "$work/windows.out"; then
        pass "Ctrl-C ignored by the parent: it stays ignored, the run completes"
      else
        fail "Ctrl-C ignored by the parent: status $status, $(head -c 200 "$folder.err")"
      fi
      ;;
  esac
}
ctrl_case c
ctrl_case c-full-error
ctrl_case c-ignored
ctrl_case break

# ---- a console window of the program's own ----
# Wine started on a terminal gives the program a console no other process is on, as a double
# click does. (A console made by AllocConsole, as tests/windows/console-ctrl.exe makes one,
# has no mode under Wine without a display: GetConsoleMode fails on it, so it cannot serve.)
# Runs the shell command $2 under script in folder $1, the terminal's text into $1.screen; when
# $3 is "key", waits for the line asking for a key, checks that the run still waits two seconds
# later, then types a key. Prints the status, or "no-prompt" / "no-wait" / "no-end".
own_console_run() {
  local folder="$1" command="$2" key="$3" pid waited
  rm -f "$folder.keys" && mkfifo "$folder.keys"
  (cd "$folder" && timeout 150 script -qefc "$command" "$folder.typescript" <"$folder.keys" >/dev/null 2>&1
   echo $? >"$folder.status") &
  pid=$!
  exec 9>"$folder.keys"
  # The terminal's text without its escape sequences and blanks (Wine moves the cursor over them).
  screen() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$folder.typescript" 2>/dev/null | tr -d '\r'; }
  if [ "$key" = key ]; then
    waited=0
    until screen | tr -d ' \n' | grep -q 'Pressanykeytoclosethiswindow\.'; do
      if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 1200 ]; then
        exec 9>&-
        wait "$pid"
        screen >"$folder.screen"
        echo no-prompt
        return
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
      exec 9>&-
      wait "$pid"
      screen >"$folder.screen"
      echo no-wait
      return
    fi
    printf x >&9
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      exec 9>&-
      kill "$pid" 2>/dev/null
      wait "$pid"
      echo no-end
      return
    fi
  fi
  exec 9>&-
  wait "$pid"
  screen >"$folder.screen"
  cat "$folder.status"
}
exe_unix="$windows_build/halvok-kx.exe"
# The last $2 lines of the terminal's text $1 that hold more than blanks, their blanks taken off.
last_lines() { grep -v '^ *$' "$1" | grep -v '^Script ' | tail -n "$2" | tr -d ' '; }
if ! command -v script >/dev/null; then
  echo "SKIP: own console: no script command to give Wine a terminal"
else
  # A normal end: the last line, the sample's notes, then the prompt (the terminal's text joined,
  # without its blanks and line ends, as the terminal wraps long lines).
  mkdir -p "$work/own-console"
  cp "$work/sample"/* "$work/own-console/"
  status=$(own_console_run "$work/own-console" "'$wine_run' '$exe_unix'" key)
  ending="$( { printf 'All files have been written. Bye!!\n'; tr -d '\r' <"$work/linux.err"; printf 'Press any key to close this window.'; } | tr -d ' \n')"
  joined="$(grep -v '^Script ' "$work/own-console.screen" | tr -d ' \n')"
  if [ "$status" = 0 ] && [ "${joined: -${#ending}}" = "$ending" ] &&
     diff -r -q -x halvok-kx.txt "$work/windows" "$work/own-console" >/dev/null; then
    pass "own console: the run ends asking for a key press, waits, and a key press ends it; status 0, the same site"
  else
    fail "own console: $status; the terminal ends with: $(grep -v '^ *$' "$work/own-console.screen" | tail -n 3)"
  fi
  # A diagnostic (the fatal path): the diagnostic, then the prompt.
  mkdir -p "$work/own-console-fatal"
  status=$(own_console_run "$work/own-console-fatal" "'$wine_run' '$exe_unix'" key)
  if [ "$status" = 2 ] && grep -q "halvok-kx.txt did not exist and was created empty" "$work/own-console-fatal.screen" &&
     [ "$(last_lines "$work/own-console-fatal.screen" 1)" = "Pressanykeytoclosethiswindow." ]; then
    pass "own console, a diagnostic: it ends asking for a key press, waits, and a key press ends it; status 2"
  else
    fail "own console, a diagnostic: $status; the terminal ends with: $(grep -v '^ *$' "$work/own-console-fatal.screen" | tail -n 3)"
  fi
  # Standard output redirected: no prompt, no wait (no key is ever typed).
  mkdir -p "$work/own-console-redirected"
  status=$(own_console_run "$work/own-console-redirected" "'$wine_run' '$exe_unix' >'$work/own-console-redirected.out'" none)
  if [ "$status" = 2 ] && ! grep -q "Press any key" "$work/own-console-redirected.out" "$work/own-console-redirected.screen"; then
    pass "standard output redirected: no prompt, no wait"
  else
    fail "standard output redirected: $status; $(head -c 300 "$work/own-console-redirected.screen")"
  fi
  # Started from cmd on the same console: no prompt, no wait.
  mkdir -p "$work/from-cmd"
  status=$(own_console_run "$work/from-cmd" "'$wine_run' cmd /c '$(WINEDEBUG=-all "$wine_run" winepath -w "$exe_unix" 2>/dev/null)'" none)
  if [ "$status" = 2 ] && ! grep -q "Press any key" "$work/from-cmd.screen" &&
     grep -q "halvok-kx.txt did not exist and was created empty" "$work/from-cmd.screen"; then
    pass "started from a console (cmd): no prompt, no wait"
  else
    fail "started from a console (cmd): $status; $(grep -v '^ *$' "$work/from-cmd.screen" | tail -n 3)"
  fi
  # The command line's refusals on a console under code page 65001: UTF-8, as the diagnostics
  # show (the terminal's text joined without its blanks, which Wine moves the cursor over).
  mkdir -p "$work/console-utf8"
  winexe="$(WINEDEBUG=-all "$wine_run" winepath -w "$exe_unix" 2>/dev/null)"
  status=$(own_console_run "$work/console-utf8" "LC_ALL=C.UTF-8 '$wine_run' cmd /c 'chcp 65001 >nul & $winexe --$chinese & $winexe $chinese'" none)
  joined="$(grep -v '^Script ' "$work/console-utf8.screen" | tr -d ' \n')"
  if [[ "$joined" == *"halvok-kx:unknownoption'--$chinese';ittakesafolder"* ]] &&
     [[ "$joined" == *"halvok-kx:cannotenterthefolder'$chinese':Nosuchfileordirectory"* ]] && [ -z "$(ls "$work/console-utf8")" ]; then
    pass "the command line's refusals on a console under code page 65001: the names in UTF-8 show as given"
  else
    fail "the command line's refusals on a console under code page 65001: $status; $(grep -v '^ *$' "$work/console-utf8.screen" | tail -n 4)"
  fi
fi

WINEDEBUG=-all wineserver -k 2>/dev/null || true
if [ "$failures" -gt 0 ]; then
  echo "windows-runs: $failures failed" >&2
  exit 1
fi
echo "windows-runs: all passed"

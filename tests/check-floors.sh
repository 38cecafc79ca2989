#!/usr/bin/env bash
# The floors of the program, kept: a source may include the headers of its own floor and of the
# floors below it, never of one above. From the bottom up:
#   1 records/system/   the seam to the system and the retry policy
#   2 records/bytes/    lines, the line reader, the channel, the sinks, the cut rule
#   3 records/          the run: units, the open rule, identity, the hold, the folder, the way out
#   4 conversion/       the dictionary's conversion
#   4 entry/            the command line and the entry's side of the system
# conversion/ and entry/ stand side by side on the top floor, and neither includes the other but
# for the one entry/main.cpp, which starts the conversion. Prints every include that reaches up
# and exits 1 when there is one. Usage: bash tests/check-floors.sh SOURCE_ROOT
set -u
root=${1:?usage: check-floors.sh SOURCE_ROOT}
cd "$root" || exit 2

floor_of() {
  case $1 in
    records/system/*) echo 1 ;;
    records/bytes/*) echo 2 ;;
    records/*) echo 3 ;;
    conversion/*) echo 4 ;;
    entry/*) echo 5 ;;
    *) echo 0 ;;
  esac
}

# Whether `from` (a file) may include `to` (a header of the tree).
allowed() {
  local from=$1 to=$2 a b
  a=$(floor_of "$from")
  b=$(floor_of "$to")
  [ "$b" = 0 ] && return 0  # a header outside the floors (none is included today)
  if [ "$a" = 4 ] && [ "$b" = 5 ]; then return 1; fi
  if [ "$a" = 5 ] && [ "$b" = 4 ]; then
    [ "$from" = entry/main.cpp ]
    return
  fi
  [ "$b" -le "$a" ]
}

status=0
checked=0
for from in $(find records conversion entry -name '*.cpp' -o -name '*.hpp' | sort); do
  while IFS= read -r to; do
    checked=$((checked + 1))
    if [ ! -f "$to" ]; then
      echo "$from includes \"$to\", which is no file of the tree"
      status=1
    elif ! allowed "$from" "$to"; then
      echo "$from includes \"$to\": an include that reaches up, from floor $(floor_of "$from") to floor $(floor_of "$to")"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$from")
done
if [ "$checked" -lt 50 ]; then
  echo "only $checked includes found: the tree is not where the check looks"
  status=1
fi
[ "$status" = 0 ] && echo "floors kept: $checked includes, none reaching up"
exit $status

#!/bin/sh
# Checks the manual page: it renders with every warning turned on and not one warning, it has
# the sections a reader looks for, its NAME line can be read for the manual's index, it names
# every file the program reads or writes, and its synopsis gives a run and a check their options.
# Usage: check-manpage.sh PAGE
set -eu
page=$1
status=0

fail() {
  printf 'check-manpage: %s\n' "$1" >&2
  status=1
}

rendered=$(mktemp)
trap 'rm -f "$rendered" "$rendered.err"' EXIT

# man-db's own renderer, at a fixed width, warnings on.
if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$rendered" 2>"$rendered.err"; then
  fail "man -l failed"
fi
if [ -s "$rendered.err" ]; then
  fail "man -l warned:"
  cat "$rendered.err" >&2
fi
# groff with every warning.
if ! groff -man -ww -z "$page" 2>"$rendered.err"; then
  fail "groff failed"
fi
if [ -s "$rendered.err" ]; then
  fail "groff -ww warned:"
  cat "$rendered.err" >&2
fi

for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' DIAGNOSTICS FILES EXAMPLES 'REPORTING BUGS' 'SEE ALSO'; do
  grep -qx "$section" "$rendered" || fail "no section $section"
done

name_line=$(lexgrog "$page" 2>&1) || fail "lexgrog cannot read the NAME section: $name_line"
case $name_line in
  *'"halvok-kx - '*) ;;
  *) fail "the NAME line is not \"halvok-kx - ...\": $name_line" ;;
esac

for file in halvok-kx.txt cindex.html .htm filename.txt halvok_readme.htm; do
  grep -qF "$file" "$rendered" || fail "the page does not mention $file"
done

# The synopsis: a run and a check, each with the options it takes; a form may run on over lines
# of its own, and the forms stand apart by blank lines or begin with the name.
synopsis=$(sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' "$rendered" |
  awk '/^ *$/ || /^ *halvok-kx / { if (form != "") print form; form = "" } NF { $1 = $1; form = form == "" ? $0 : form " " $0 } END { if (form != "") print form }')
for usage in 'halvok-kx [--prune] [--quiet] [--] [folder | path/halvok-kx.txt]' \
             'halvok-kx --check [--prune] [--quiet] [--] [folder | path/halvok-kx.txt]'; do
  printf '%s\n' "$synopsis" | grep -qxF "$usage" || fail "the synopsis has no line \"$usage\""
done

[ "$status" -eq 0 ] && echo "check-manpage: $page: no warnings, all sections"
exit "$status"

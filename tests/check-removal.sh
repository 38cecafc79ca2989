#!/bin/bash
# Tries the README's install and uninstall commands, as they stand there, on a build of its own
# and into prefixes of a temporary folder: one where some of the install's folders were there
# before (share/man empty, as on Debian's /usr/local, and bin holding another program), and one
# that does not exist yet. After the uninstall each prefix must be exactly as it was before the
# install, and the install must have put the program there.
# Usage: check-removal.sh SOURCE-FOLDER
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  printf 'check-removal: %s\n' "$1" >&2
  status=1
}

# The README's sh blocks: the one that begins "prefix=", and the one that uninstalls.
blocks=$work/blocks
awk -v out="$blocks" '
  /^```sh$/ { inside = 1; n++; next }
  /^```$/ { inside = 0; next }
  inside { print > (out "." n) }
' "$source/README.md"
install=
uninstall=
for block in "$blocks".*; do
  if head -n 1 "$block" | grep -q '^prefix='; then install=$block; fi
  if grep -q 'install_manifest.txt' "$block" && grep -q rmdir "$block"; then uninstall=$block; fi
done
[ -n "$install" ] || { echo "check-removal: the README has no install block beginning prefix=" >&2; exit 1; }
[ -n "$uninstall" ] || { echo "check-removal: the README has no uninstall block" >&2; exit 1; }

# A build of its own: its install writes build/install_manifest.txt, which must not be the tested tree's.
cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug -DHALVOK_TESTS=OFF >/dev/null
cmake --build "$work/build" -j4 >/dev/null

# What a prefix holds: every name and what it is.
there() { if [ -e "$1" ]; then (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort); else echo "(none)"; fi; }

try() {
  local what=$1 prefix=$2
  local before after
  before=$(there "$prefix")
  rm -f "$work/build/install_folders.txt"
  # The blocks as written, the prefix set to this one and without sudo, run from where build/ is.
  (cd "$work" && sed -e "1s|^prefix=[^ ]*|prefix=$prefix|" -e 's/sudo //g' "$install" | bash -e) >/dev/null ||
    { fail "$what: the install block failed"; return; }
  [ -x "$prefix/bin/halvok-kx" ] || fail "$what: the install put no bin/halvok-kx"
  [ -s "$work/build/install_manifest.txt" ] || fail "$what: no install manifest"
  (cd "$work" && sed -e 's/sudo //g' "$uninstall" | bash -e) >/dev/null || { fail "$what: the uninstall block failed"; return; }
  after=$(there "$prefix")
  if [ "$before" != "$after" ]; then
    fail "$what: the prefix is not as it was before the install"
    diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 || true
  fi
}

# Like /usr/local on Debian: bin and share/man there before, share/man empty, bin holding another program.
debian=$work/usr-local
mkdir -p "$debian/bin" "$debian/share/man" "$debian/lib"
printf 'another program\n' >"$debian/bin/other"
try "a prefix with some folders there" "$debian"
# A prefix that does not exist yet, nor its parent.
try "a new prefix" "$work/new/prefix"
# Installed twice before the uninstall: the folders noted the first time still go.
fresh=$work/twice
before=$(there "$fresh")
rm -f "$work/build/install_folders.txt"
(cd "$work" && for k in 1 2; do sed -e "1s|^prefix=[^ ]*|prefix=$fresh|" -e 's/sudo //g' "$install" | bash -e; done) >/dev/null &&
  (cd "$work" && sed -e 's/sudo //g' "$uninstall" | bash -e) >/dev/null || fail "installed twice: a block failed"
[ "$(there "$fresh")" = "$before" ] || fail "installed twice: the prefix is not as it was before"

[ "$status" -eq 0 ] && echo "check-removal: the README's install and uninstall leave each prefix as it was"
exit "$status"

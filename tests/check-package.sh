#!/bin/sh
# Builds the Debian package from a build folder and checks it: lintian finds no error and no
# warning, and the package holds the program, the compressed manual page, the licence, the
# copyright file, NEWS and the changelog, each as the source tree has it, with the changelog's
# newest entry, NEWS's newest version, the manual's title line and the program's --version all
# giving the package's version; and the help's bug address, the manual's and the copyright
# file's upstream contact are the package's maintainer.
# Usage: check-package.sh CPACK BUILD_DIR SOURCE_DIR
set -eu
cpack=$1
build=$2
source=$3
status=0

fail() {
  printf 'check-package: %s\n' "$1" >&2
  status=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A group-writable umask, as many users have: the package's directories must still be 755.
umask 002
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
  exit 1
fi
set -- "$work"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { fail "cpack made no single .deb: $*"; exit 1; }
deb=$1
echo "check-package: $(basename "$deb")"

# lintian: info tags are shown, errors and warnings fail.
if ! lintian --fail-on error,warning --display-info "$deb" 2>"$work/lintian.err"; then
  grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
  fail "lintian found errors or warnings"
fi

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr
doc=$root/share/doc/halvok-kx
for file in bin/halvok-kx share/man/man1/halvok-kx.1.gz share/doc/halvok-kx/copyright \
            share/doc/halvok-kx/changelog.Debian.gz share/doc/halvok-kx/NEWS.gz share/doc/halvok-kx/LICENSE; do
  [ -f "$root/$file" ] || fail "the package lacks /usr/$file"
done
[ "$status" -eq 0 ] || exit "$status"

cmp -s "$doc/LICENSE" "$source/LICENSE" || fail "the packaged LICENSE differs from the source tree's"
cmp -s "$doc/copyright" "$source/packaging/copyright" || fail "the packaged copyright file differs from the source tree's"
gzip -dc "$root/share/man/man1/halvok-kx.1.gz" | cmp -s - "$source/doc/halvok-kx.1" ||
  fail "the packaged manual page differs from doc/halvok-kx.1"
gzip -dc "$doc/changelog.Debian.gz" >"$work/changelog"
cmp -s "$work/changelog" "$source/packaging/changelog.Debian" ||
  fail "the packaged changelog differs from packaging/changelog.Debian"
gzip -dc "$doc/NEWS.gz" | cmp -s - "$source/NEWS" || fail "the packaged NEWS differs from the source tree's"

version=$(dpkg-deb -f "$deb" Version)
newest=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$newest" = "$version" ] || fail "the changelog's newest entry is $newest, the package is $version"
program_version=$("$root/bin/halvok-kx" --version | head -n 1)
[ "$program_version" = "halvok-kx ${version%-*}" ] ||
  fail "the program says \"$program_version\", the package is $version"
news_version=$(sed -n 's/^Version \([^ ]*\) .*/\1/p' "$source/NEWS" | head -n 1)
[ "$news_version" = "${version%-*}" ] || fail "NEWS's newest version is $news_version, the package is $version"
grep -qx ".TH HALVOK-KX 1 [0-9-]* \"halvok-kx ${version%-*}\" \"User Commands\"" "$source/doc/halvok-kx.1" ||
  fail "the manual's title line does not name version ${version%-*}: $(grep '^\.TH' "$source/doc/halvok-kx.1")"

# One address for bugs: the maintainer's, as the help, the manual and the copyright file give it.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
address=${maintainer#*<}
address=${address%>}
[ "$(sed -n 's/^Upstream-Contact: //p' "$source/packaging/copyright")" = "$maintainer" ] ||
  fail "the copyright file's Upstream-Contact is not the maintainer, $maintainer"
[ "$("$root/bin/halvok-kx" --help | tail -n 1)" = "Report bugs to: $address" ] ||
  fail "the help's last line is not \"Report bugs to: $address\""
grep -qxF ".MT $(printf '%s' "$address" | sed 's/-/\\-/g')" "$source/doc/halvok-kx.1" ||
  fail "the manual does not give $address for bugs"

[ "$status" -eq 0 ] && echo "check-package: lintian: no error, no warning; content as the source tree has it"
exit "$status"

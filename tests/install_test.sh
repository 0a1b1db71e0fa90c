#!/bin/sh
# install_test.sh BUILD_DIR OLD_HIGH_DIR VERSION: stage an install of the build
# into a scratch folder and convert OLD_HIGH_DIR with the installed binary.
set -eu
build=$1 old=$2 version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
bin=$stage/usr/local/bin/score-convert
man=$stage/usr/local/share/man/man1/score-convert.1
license=$stage/usr/local/share/doc/score-convert/LICENSE
test -x "$bin" || { echo "not installed: $bin"; exit 1; }
test -f "$man" || { echo "not installed: $man"; exit 1; }
test -f "$license" || { echo "not installed: $license"; exit 1; }
grep -qx ".Os score-convert $version" "$man" || { echo "the manual's footer is not version $version"; exit 1; }

"$bin" "$old" "$stage/scores.txt" >"$stage/out"
lines=$(wc -l <"$stage/scores.txt")
test "$lines" -gt 0 || { echo "installed tool wrote no lines"; exit 1; }
grep -q "^Found high score file for lexidrift" "$stage/out" || { echo "unexpected output"; cat "$stage/out"; exit 1; }
if "$bin" >/dev/null 2>"$stage/err"; then
    echo "usage error not reported"; exit 1
fi
grep -qx "usage: $bin old_high_dir new_file" "$stage/err" || { echo "unexpected usage text"; cat "$stage/err"; exit 1; }
echo "installed score-convert $version converted $lines lines"

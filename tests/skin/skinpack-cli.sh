#!/usr/bin/env bash
# The skin packer as built for the build machine: packs a small folder,
# refuses bad ones with the right exit code.
set -u
pack="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$dir/src"
# A 1 x 1 24-bit bitmap: 14-byte file header, 40-byte info header, one padded row.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\x00\x00\x00' >"$dir/src/dot.bmp"
printf '[Personality]\r\nLeft=dot.bmp\r\n' >"$dir/src/skin.ini"

"$pack" "$dir/src" "$dir/a.skn" >/dev/null || fail "packing a good folder"
"$pack" "$dir/src" "$dir/b.skn" >/dev/null || fail "packing again"
cmp -s "$dir/a.skn" "$dir/b.skn" || fail "the same folder gave different packages"
# Unpacked size: 16 + 48 (version 50000) + names "dot.bmp\r\nskin.ini" (17) + 2 sizes (8) + 58 + 29.
size=$(od -An -tu4 -N4 "$dir/a.skn" | tr -d ' ')
[ "$size" = 176 ] || fail "unpacked size field is $size, not 176"

mkdir "$dir/bad"
cp "$dir/src/skin.ini" "$dir/bad/"
cp "$dir/src/dot.bmp" "$dir/bad/$(printf 'd\xc3\xa9.bmp')"
"$pack" "$dir/bad" "$dir/c.skn" 2>"$dir/err"; code=$?
[ $code = 1 ] || fail "non-ASCII name: exit $code"
grep -q "not plain ASCII" "$dir/err" || fail "non-ASCII name: $(cat "$dir/err")"
[ ! -e "$dir/c.skn" ] || fail "a refused folder left a package"

"$pack" "$dir/src" 2>/dev/null; code=$?
[ $code = 2 ] || fail "usage error: exit $code"
echo "skinpack command line: ok"

#!/usr/bin/env bash
# Fails when an executable of the build imports a DLL that Windows does not
# ship (a run-time library that should have been linked statically), or
# imports Winsock statically (it is bound by name at run time).
set -euo pipefail
build="$1"
found=0; bad=0
while IFS= read -r exe; do
  found=$((found + 1))
  dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  for d in $dlls; do
    if echo "$d" | grep -qiE '^(lib.*|zlib1|wsock32|ws2_32|mswsock)\.dll$'; then
      echo "$exe imports $d"; bad=1
    fi
  done
done < <(find "$build" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path '*/googletest/*' -not -path '*/third_party/*')
echo "checked $found executables"
[ "$found" -gt 0 ] && [ "$bad" = 0 ]

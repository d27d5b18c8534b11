#!/usr/bin/env bash
# Fails when the shipped program carries debug information, or when the
# debug information beside it (kestr.debug, named by the program's debug
# link) is missing.
set -euo pipefail
exe="$1"
debug="$(dirname "$exe")/kestr.debug"
sections="$(i686-w64-mingw32-objdump -h "$exe")"
if grep -q ' \.debug_' <<<"$sections"; then echo "$exe carries debug sections"; exit 1; fi
grep -q ' \.gnu_debuglink ' <<<"$sections" || { echo "$exe has no debug link"; exit 1; }
link="$(i686-w64-mingw32-objcopy --dump-section .gnu_debuglink=/dev/stdout "$exe" 2>/dev/null | tr -d '\0' | head -c 64)"
case "$link" in kestr.debug*) ;; *) echo "$exe links to '$link', not kestr.debug"; exit 1 ;; esac
i686-w64-mingw32-objdump -h "$debug" | grep -q ' \.debug_info ' || { echo "$debug holds no debug information"; exit 1; }
echo "$exe: no debug information; it is in $debug"

#!/usr/bin/env bash
# The largest task list a run may save, and what loading it costs the next
# start: for each kind of task (unresolved ones, which reserve 49 slots
# each, and ordinary ones) bench/tasklist_bound.exe adds tasks until the
# list refuses one and saves it, then bench/tasklist_save.exe loads that
# list in a fresh process, as start-up does, and saves it again. Prints the
# tasks saved, the list file's size, the tasks loaded back, the load time,
# the process's peak memory and whether the list was set aside as damaged.
# After the unresolved kind, the same list with one more task in it, past
# the bound as a list from outside may be: as the list file beside no
# backup ("past-main"), and as both files ("past-both").
# Not a test: it prints figures.
#   bench/tasklist-bound.sh [BUILD_DIR]
# KINDS (default "unresolved ordinary").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
kinds="${KINDS:-unresolved ordinary}"
for exe in bench/tasklist_bound.exe bench/tasklist_save.exe; do
  [ -f "$build/$exe" ] || { echo "build first: $build/$exe is missing" >&2; exit 1; }
done

dir="$(mktemp -d /tmp/kestr-bound-XXXXXX)"
. "$here/tests-prefix.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
wineserver -p >/dev/null 2>&1 </dev/null || true

# Loads the list of a folder as a start does and prints its row.
load_row() {
  local kind="$1" saved="$2" slots="$3" stop="$4" bytes="$5" loaded load tasks peak damaged
  loaded="$(wine "$build/bench/tasklist_save.exe" "$(winepath -w "$dir/$kind")" 2>/dev/null </dev/null | tr -d '\r' || true)"
  echo "  $kind, loaded: $loaded" >&2
  read -r _ load _ _ _ tasks _ _ _ peak _ _ _ damaged <<<"$loaded"
  printf '%-11s %9s %9s %-14s %12s %9s %8s %8s %8s\n' "$kind" "$saved" "$slots" "$stop" "$bytes" "$tasks" "$load" "$peak" \
    "${damaged:-?}"
}

printf '%-11s %9s %9s %-14s %12s %9s %8s %8s %8s\n' kind saved slots stop list-bytes loaded load-ms peak-MB damaged
for kind in $kinds; do
  mkdir -p "$dir/$kind"
  folder="$(winepath -w "$dir/$kind")"
  made="$(wine "$build/bench/tasklist_bound.exe" "$folder" "$kind" 2>/dev/null </dev/null | tr -d '\r' || true)"
  echo "  $kind, made: $made" >&2
  read -r _ saved _ slots _ stop _ _ _ bytes <<<"$made"
  load_row "$kind" "$saved" "$slots" "$stop" "$bytes"
  [ "$kind" = unresolved ] || continue
  for past in main both; do
    mkdir -p "$dir/past-$past"
    python3 - "$dir/$kind" "$dir/past-$past" "$past" <<'PY'
import sys
src, dst, which = sys.argv[1:]
more = "<$>\r\n<U>http://service.dirizaz.com/nil\r\n<&>\r\n".encode("utf-16-le")
for name in ["mainlisty.dxq"] + (["mainlist_baky.dxq"] if which == "both" else []):
    with open(f"{src}/{name}", "rb") as f, open(f"{dst}/{name}", "wb") as out:
        out.write(f.read() + more)
PY
    load_row "past-$past" "$((saved + 1))" - - "$(stat -c %s "$dir/past-$past/mainlisty.dxq")"
  done
done

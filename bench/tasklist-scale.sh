#!/usr/bin/env bash
# How start-up and the close grow with the task list. Writes task lists of
# ordinary tasks (no media file on disk) into the data folder of a throwaway
# Wine prefix, starts kestr.exe with each on a private X display and prints
# the median of several runs: the time to a visible main window that answers,
# the longest stall of the window in the seconds after it showed, the time to
# scroll the fullest list to its end and back, the time from WM_CLOSE to the
# process's exit, and the save alone; with ratios to the smallest list. Each
# run's saved list file is compared with the one written: they must be the
# same bytes. Not a test: it prints figures.
#   bench/tasklist-scale.sh [BUILD_DIR]
# RUNS (default 5) runs per list; SIZES (default "2 1000 10000").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${RUNS:-5}"
sizes="${SIZES:-2 1000 10000}"
for exe in kestr.exe bench/tasklist_launch.exe bench/tasklist_save.exe; do
  [ -f "$build/$exe" ] || { echo "build first: $build/$exe is missing" >&2; exit 1; }
done

. "$here/throwaway-prefix.sh" scale
mkdir -p "$WINEPREFIX/drive_c/media"

# A list file of n ordinary tasks, written as the program writes one (so a
# start and a close must leave it byte for byte as it was).
write_list() {
  python3 - "$1" "$2" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
lines = []
for i in range(n):
    lines += ["<$>", f"<N>视频 {i:05d} 的标题", "<P>来源站", "<F>", "<A>Mozilla/5.0", "<S>C:\\media\\",
              "<R>", "<T>", f"<X>id{i}", "<B>", f"<DF>http://example.invalid/watch?v={i}", "<I>",
              f"<U>http://127.0.0.1:9/media/{i}.flv", "<C>", "<US>", "<UE>", "<SUF>", "<COM>等待", "<BOM>",
              "<IDF>1", "<ARF>0", "<EXPLODE>", "<EXPLODEID>10000", "<&>"]
open(path, "wb").write(("\ufeff" + "".join(l + "\r\n" for l in lines)).encode("utf-16-le"))
PY
}

median() { tr ' ' '\n' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

launch="$(winepath -w "$build/bench/tasklist_launch.exe")"
program="$(winepath -w "$build/kestr.exe")"
results=()
for n in $sizes; do
  write_list "$n" "$dir/list-$n.dxq"
  cp "$dir/list-$n.dxq" "$data/mainlisty.dxq"
  cp "$dir/list-$n.dxq" "$data/mainlist_baky.dxq"
  save="$(wine "$build/bench/tasklist_save.exe" "$(winepath -w "$data")" 2>/dev/null | tr -d '\r' | awk '{print $4}')"
  # The first start after a change of list warms the caches; it is not counted.
  vis=(); stall=(); scroll=(); close=(); same=yes; rows=0
  for r in $(seq 0 "$runs"); do
    cp "$dir/list-$n.dxq" "$data/mainlisty.dxq"
    line="$(wine "$launch" "$program" 3000 2>/dev/null </dev/null | tr -d '\r')"
    [ -n "$line" ] || { echo "a run with $n tasks failed" >&2; exit 1; }
    cmp -s "$dir/list-$n.dxq" "$data/mainlisty.dxq" || same=no
    [ "$r" -eq 0 ] && continue
    read -r _ v _ s _ c _ x _ rows <<<"$line"
    vis+=("$v"); stall+=("$s"); scroll+=("$c"); close+=("$x")
    echo "  $n tasks, run $r: $line" >&2
  done
  results+=("$n $(median <<<"${vis[*]}") $(median <<<"${stall[*]}") $(median <<<"${scroll[*]}") $(median <<<"${close[*]}") $save $same $rows")
done

python3 - "$runs" "${results[@]}" <<'PY'
import sys
runs, rows = sys.argv[1], [r.split() for r in sys.argv[2:]]
base = rows[0]
print(f"task list start-up and close under Wine (median of {runs} runs; times in ms)")
print(f"{'tasks':>7} {'visible':>8} {'x':>6} {'stall':>7} {'scroll':>7} {'close':>7} {'x':>6} {'save':>6} {'close-save':>10}  same bytes")
for n, vis, stall, scroll, close, save, same, shown in rows:
    rv = float(vis) / max(float(base[1]), 1)
    rc = float(close) / max(float(base[4]), 1)
    print(f"{n:>7} {vis:>8} {rv:>6.2f} {stall:>7} {scroll:>7} {close:>7} {rc:>6.2f} {save:>6} {int(close) - int(save):>10}  {same}")
PY

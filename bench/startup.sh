#!/usr/bin/env bash
# What kestr.exe costs to start and to keep running, beside a one-window
# Win32 program (bench/one_window.exe) under the same Wine. Each round starts
# the one-window program, kestr.exe with an empty task list and kestr.exe
# with a short list (2 tasks), one after the other (the order turning each
# round) on a private X display in
# a throwaway Wine prefix; the medians of the rounds are printed: the time to
# a visible main window that answers, the windows the process has then, and
# its windows and working set after 3 s at rest. Not a test: it prints
# figures.
#   bench/startup.sh [BUILD_DIR]
# RUNS (default 7) rounds, after one round that warms the caches.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
runs="${RUNS:-7}"
for exe in kestr.exe bench/one_window.exe bench/window_launch.exe; do
  [ -f "$build/$exe" ] || { echo "build first: $build/$exe is missing" >&2; exit 1; }
done

. "$here/throwaway-prefix.sh" startup
python3 - "$dir/short.dxq" <<'PY'
import sys
lines = []
for i in range(2):
    lines += ["<$>", f"<N>视频 {i} 的标题", "<P>来源站", "<F>", "<A>Mozilla/5.0", "<S>C:\\media\\",
              "<R>", "<T>", f"<X>id{i}", "<B>", f"<DF>http://example.invalid/watch?v={i}", "<I>",
              f"<U>http://127.0.0.1:9/media/{i}.flv", "<C>", "<US>", "<UE>", "<SUF>", "<COM>停止", "<BOM>",
              "<IDF>1", "<ARF>0", "<EXPLODE>", "<EXPLODEID>10000", "<&>"]
open(sys.argv[1], "wb").write(("\ufeff" + "".join(l + "\r\n" for l in lines)).encode("utf-16-le"))
PY

launch="$build/bench/window_launch.exe"
one="$(winepath -w "$build/bench/one_window.exe")"
program="$(winepath -w "$build/kestr.exe")"
run() {  # NAME EXE CLASS
  local line
  line="$(wine "$launch" "$2" "$3" 3000 2>/dev/null </dev/null | tr -d '\r')"
  [ -n "$line" ] || { echo "a start of $1 failed" >&2; exit 1; }
  echo "$1 $line"
}
start() {  # one-window | kestr-empty | kestr-short
  case "$1" in
    one-window) run one-window "$one" OneWindow ;;
    kestr-empty)
      rm -f "$data/mainlisty.dxq" "$data/mainlist_baky.dxq"
      run kestr-empty "$program" TUniForm1.UnicodeClass ;;
    kestr-short)
      cp "$dir/short.dxq" "$data/mainlisty.dxq"
      run kestr-short "$program" TUniForm1.UnicodeClass ;;
  esac
}
# A start depends on what ran just before it (what the last program left
# warm or busy), so the order turns by one each round: each program follows
# each of the others equally often.
programs=(one-window kestr-empty kestr-short)
rows=()
for r in $(seq 0 "$runs"); do
  round=()
  for i in 0 1 2; do round+=("$(start "${programs[$(((r + i) % 3))]}")"); done
  echo "  round $r: ${round[0]} | ${round[1]} | ${round[2]}" >&2
  [ "$r" -eq 0 ] && continue
  rows+=("${round[@]}")
done

python3 - "$runs" "$(stat -c %s "$build/kestr.exe")" "${rows[@]}" <<'PY'
import statistics, sys
runs, size, rows = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
by = {}
for row in rows:
    f = row.split()
    by.setdefault(f[0], []).append({f[i]: float(f[i + 1]) for i in range(1, len(f), 2)})
def med(name, key):
    return statistics.median(r[key] for r in by[name])
print(f"start-up and memory at rest under Wine (median of {runs} alternating rounds)")
print(f"kestr.exe on disk: {size / 1048576:.1f} MiB")
print(f"{'program':<22} {'visible ms':>10} {'windows':>8} {'at rest':>8} {'memory MiB':>11}")
for name, label in (("one-window", "one-window Win32"), ("kestr-empty", "kestr, empty list"),
                    ("kestr-short", "kestr, 2 tasks")):
    print(f"{label:<22} {med(name, 'visible'):>10.0f} {med(name, 'windows'):>8.0f} {med(name, 'idle-windows'):>8.0f}"
          f" {med(name, 'memory') / 1024:>11.1f}")
one_v, one_m = med("one-window", "visible"), med("one-window", "memory")
print(f"visible, kestr with 2 tasks / one window:     {med('kestr-short', 'visible') / one_v:.2f}")
print(f"memory at rest, kestr with an empty list:     {med('kestr-empty', 'memory') / 1024:.1f} MiB"
      f" (one window {one_m / 1024:.1f} MiB)")
PY

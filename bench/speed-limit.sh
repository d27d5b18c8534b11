#!/usr/bin/env bash
# Holds real download workers (under Wine) to speed limits of 128, 500 and
# 3000 K/s, with one and with three tasks at once, against a local server
# that sends far faster (bench/rate_server.py, up to 8 MiB/s a connection).
# Each row runs SECONDS (30) seconds; the rate is what the server sent in
# them, its first 5 seconds left out, and the ratio is that rate over the
# limit (1 K/s = 1000 bytes a second, as the settings count). Not a test: it
# prints figures.
#   bench/speed-limit.sh [BUILD_DIR] [SECONDS]
# LIMITS="128 500 3000" and TASKS="1 3" choose the rows.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
seconds="${2:-30}"
skip=5
exe="$build/bench/speed_limit.exe"
[ -f "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }

dir="$(mktemp -d /tmp/kestr-bench-XXXXXX)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
cleanup() { stop_server; rm -rf "$dir"; }
trap cleanup EXIT

. "$here/tests-prefix.sh"
wineserver -p >/dev/null 2>&1 </dev/null || true

echo "speed limit held by the download workers; rate = what the server sent from s $skip to s $seconds"
printf '%-10s %5s %14s %7s   %s\n' "limit" "tasks" "server rate" "ratio" "worker (whole run)"
for limit in ${LIMITS:-128 500 3000}; do
  for tasks in ${TASKS:-1 3}; do
    rm -rf "$dir/files" "$dir/port"
    mkdir -p "$dir/files"
    python3 "$here/rate_server.py" "$dir/port" &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$dir/port" ] && break || sleep 0.05; done
    port="$(cat "$dir/port")"
    urls=()
    for t in $(seq "$tasks"); do urls+=("http://127.0.0.1:$port/clip$t.flv"); done
    winfolder="Z:$(printf %s "$dir/files" | tr / '\\')"
    line="$(wine "$exe" "$winfolder" "$((seconds + 2))" "$((limit * 1000))" "${urls[@]}" 2>/dev/null </dev/null | tr -d '\r')"
    stats="$(curl -s "http://127.0.0.1:$port/stats")"
    stop_server
    python3 - "$limit" "$tasks" "$seconds" "$skip" "$stats" "$line" <<'PY'
import json, sys
limit, tasks, seconds, skip = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
tenths = json.loads(sys.argv[5])["tenths"]
line = sys.argv[6]
sent = sum(tenths[skip * 10:seconds * 10])
rate = sent / (seconds - skip)
print("%-10s %5d %10.1f K/s %7.3f   %s" % ("%d K/s" % limit, tasks, rate / 1000, rate / (limit * 1000), line or "no output"))
PY
  done
done

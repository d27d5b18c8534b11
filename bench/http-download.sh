#!/usr/bin/env bash
# Downloads a 256 MiB file from a local nginx four ways and prints each
# one's whole-process wall time, the median of RUNS alternating rounds:
#   plain   a plain blocking Winsock loop reading 1 MiB at a time, under
#           Wine (bench/plain_download.exe), the anchor;
#   worker  a real download worker started by the scheduler's handler
#           (bench/worker_download.exe), HEAD probe and partial file included;
#   client  THttpClient alone as the worker runs it (bench/http_download.exe);
#   curl    Debian's curl, native.
# Beside it, each one's own time from its request to its last byte, as it
# prints it (the worker's from the scheduler's start of it to its end).
# Every download is compared with the file served (named .flv, an extension
# the worker takes). Not a test: it prints figures.
#   bench/http-download.sh [BUILD_DIR] [MIB]
# RUNS (default 7) rounds, after one round that warms the caches.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
mib="${2:-256}"
runs="${RUNS:-7}"
for exe in http_download plain_download worker_download; do
  [ -f "$build/bench/$exe.exe" ] || { echo "build first: $build/bench/$exe.exe is missing" >&2; exit 1; }
done

dir="$(mktemp -d /tmp/kestr-bench-XXXXXX)"
chmod 755 "$dir"
nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
sed -e "s#{port}#$port#g" -e "s#{dir}#$dir#g" "$top/tests/servers/nginx.conf" > "$dir/nginx.conf"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$dir/big.flv"
chmod 644 "$dir/big.flv"
nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" 2>/dev/null &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break || sleep 0.05
done
url="http://127.0.0.1:$port/big.flv"
cat "$dir/big.flv" > /dev/null

. "$here/tests-prefix.sh"
wineserver -p >/dev/null 2>&1 </dev/null || true
win() { printf 'Z:%s' "$(printf %s "$1" | tr / '\\')"; }
mkdir -p "$dir/out"

now() { date +%s%N; }
# NAME: runs one download, checks its file, prints "NAME WALL_MS OWN_MS".
one() {
  local t0 t1 out line
  rm -rf "$dir/out"/*
  t0="$(now)"
  case "$1" in
    plain) line="$(wine "$build/bench/plain_download.exe" 127.0.0.1 "$port" /big.flv "$(win "$dir/out/plain.bin")" \
             2>/dev/null </dev/null)" ;;
    worker) line="$(wine "$build/bench/worker_download.exe" "$(win "$dir/out")" "$url" 2>/dev/null </dev/null)" ;;
    client) line="$(wine "$build/bench/http_download.exe" "$url" "$(win "$dir/out/client.bin")" 2>/dev/null </dev/null)" ;;
    curl) line="curl - bytes $(curl -s -o "$dir/out/curl.bin" -w '%{time_total}' "$url") s" ;;
  esac
  t1="$(now)"
  out="$(find "$dir/out" -type f | head -1)"
  if [ -z "$out" ] || ! cmp -s "$dir/big.flv" "$out"; then echo "$1: the downloaded file differs" >&2; exit 1; fi
  own="$(tr -d '\r' <<<"$line" | awk '{printf "%.0f", $4 * 1000}')"
  echo "$1 $(( (t1 - t0) / 1000000 )) $own"
}

rows=()
for r in $(seq 0 "$runs"); do
  # Each round starts with another tool, so none always follows the same one.
  tools=(plain worker client curl)
  round=()
  for k in 0 1 2 3; do round+=("$(one "${tools[$(( (r + k) % 4 ))]}")"); done
  echo "  round $r: ${round[*]}" >&2
  [ "$r" -eq 0 ] && continue
  rows+=("${round[@]}")
done

python3 - "$mib" "$runs" "${rows[@]}" <<'PY'
import statistics, sys
mib, runs, rows = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
wall, own = {}, {}
for row in rows:
    name, w, o = row.split()
    wall.setdefault(name, []).append(int(w))
    own.setdefault(name, []).append(int(o))
print(f"download of {mib} MiB from nginx on 127.0.0.1 (median of {runs} alternating rounds)")
print(f"  {'':<27} {'whole process':>13} {'':>10} {'own time':>9}")
labels = {"plain": "plain Winsock loop (Wine)", "worker": "download worker (Wine)",
          "client": "THttpClient alone (Wine)", "curl": "curl (native)"}
for name in ("plain", "worker", "client", "curl"):
    m, o = statistics.median(wall[name]) / 1000, statistics.median(own[name]) / 1000
    print(f"  {labels[name]:<27} {m:11.3f} s {mib / m:6.0f} MiB/s {o:7.3f} s   runs: {' '.join(str(v) for v in wall[name])}")
for name in ("worker", "client"):
    print(f"  ratio {name} / plain loop    whole process {statistics.median(wall[name]) / statistics.median(wall['plain']):5.2f}"
          f"   own time {statistics.median(own[name]) / statistics.median(own['plain']):5.2f}")
PY

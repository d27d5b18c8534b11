#!/usr/bin/env bash
# Downloads a 256 MiB file from a local nginx with THttpClient (under Wine)
# and with Debian's curl (native), and prints both throughputs and their
# ratio. Not a test: it prints figures.
#   bench/http-download.sh [BUILD_DIR] [MIB]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
mib="${2:-256}"
exe="$build/bench/http_download.exe"
[ -f "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }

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
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$dir/big.bin"
chmod 644 "$dir/big.bin"
nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" 2>/dev/null &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break || sleep 0.05
done
url="http://127.0.0.1:$port/big.bin"

runs="${RUNS:-3}"
# Warm the page cache; then each tool downloads the file $runs times and the
# median run counts.
cat "$dir/big.bin" > /dev/null
curl_runs=()
for _ in $(seq "$runs"); do
  curl_runs+=("$(curl -s -o "$dir/curl.out" -w '%{size_download} %{time_total}' "$url")")
  rm -f "$dir/curl.out"
done

. "$top/tools/wine-env.sh"
wineserver -p >/dev/null 2>&1 </dev/null || true
winpath="Z:$(printf %s "$dir/kestr.out" | tr / '\\')"
kestr_runs=()
for _ in $(seq "$runs"); do
  line="$(wine "$exe" "$url" "$winpath" 2>/dev/null </dev/null | tr -d '\r')"
  if ! cmp -s "$dir/big.bin" "$dir/kestr.out"; then echo "kestr: the downloaded file differs ($line)" >&2; exit 1; fi
  kestr_runs+=("$(cut -d' ' -f2 <<<"$line") $(cut -d' ' -f4 <<<"$line")")
  rm -f "$dir/kestr.out"
done

python3 - "$mib" "${curl_runs[@]}" -- "${kestr_runs[@]}" <<'PY'
import sys
args = sys.argv[2:]
split = args.index("--")
def rates(runs):
    out = []
    for r in runs:
        size, secs = r.split()
        out.append((float(size) / float(secs) / 1048576, float(secs)))
    return sorted(out)
curl, kestr = rates(args[:split]), rates(args[split + 1:])
c, k = curl[len(curl) // 2], kestr[len(kestr) // 2]
print("download of %s MiB from nginx on 127.0.0.1 (median of %d runs)" % (sys.argv[1], len(curl)))
print("  curl (native)          %8.1f MiB/s  (%.3f s)   runs: %s" % (c[0], c[1], " ".join("%.0f" % r for r, _ in curl)))
print("  THttpClient (Wine)     %8.1f MiB/s  (%.3f s)   runs: %s" % (k[0], k[1], " ".join("%.0f" % r for r, _ in kestr)))
print("  ratio kestr / curl     %8.2f" % (k[0] / c[0]))
PY

#!/usr/bin/env bash
# What one DirIzaz page read costs when the address is the worst a user can
# paste: a 700 MiB media answer, the same without a length or a type, a
# server that accepts and never answers, a 404, a refused port and a
# malformed address. For each it prints the seconds the read took, the
# process's peak memory and the bytes the server sent; then the page
# reader's text work on a 1 MiB page and a 2 MiB title. Not a test: it
# prints figures.
#   bench/page-read.sh [BUILD_DIR]
# CAP (default 300) seconds after which a read is stopped and reported as
# "over CAP s".
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
cap="${CAP:-300}"
exe="$build/bench/page_read.exe"
[ -f "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }

dir="$(mktemp -d /tmp/kestr-pageread-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port="$(free_port)"
closed="$(free_port)"
media=$((700 * 1024 * 1024))
cat > "$dir/script.json" <<EOF
{"routes": {
  "/media": [{"send": "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: $media\r\n\r\n"},
             {"fill": $media}],
  "/endless": [{"send": "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"}, {"fill": $media}],
  "/stall": [{"sleep": 3600}],
  "/missing": [{"send": "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}]
}}
EOF
python3 "$top/tests/servers/httpserver.py" --port "$port" --script "$dir/script.json" --sent "$dir/sent" &
server_pid=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break || sleep 0.05
done

# A Wine prefix of its own: a test run elsewhere stops its checkout's
# Wine server, and with it any read under way there.
export KESTR_WINEPREFIX="$dir/prefix"
. "$top/tools/wine-env.sh"
echo "making a throwaway Wine prefix..." >&2
"$top/tools/wineprefix.sh" >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 </dev/null

sent() { cat "$dir/sent" 2>/dev/null || echo 0; }
base="http://127.0.0.1:$port"
printf '%-34s %10s %10s %16s  %s\n' "page address" "seconds" "peak MiB" "bytes sent" "result"
for item in "700 MiB video answer|$base/media" "700 MiB answer, no length or type|$base/endless" \
            "server that never answers|$base/stall" "404|$base/missing" \
            "refused port|http://127.0.0.1:$closed/watch" "malformed address|http://bad host/watch"; do
  name="${item%%|*}"
  url="${item#*|}"
  before="$(sent)"
  # The peak is the process's largest resident size, as the system saw it.
  if line="$(/usr/bin/time -f %M -o "$dir/rss" timeout "$cap" wine "$exe" read "$url" 2>/dev/null </dev/null |
             tr -d '\r')" && [ -n "$line" ]; then
    set -- $line
    seconds="$4"
    result="$2"
  else
    seconds="over $cap"
    result="stopped"
  fi
  peak="$(tail -n 1 "$dir/rss" | awk '{ printf "%.1f", $1 / 1024 }')"
  printf '%-34s %10s %10s %16s  %s\n' "$name" "$seconds" "$peak" "$(( $(sent) - before ))" "$result"
  sleep 0.5
done
wine "$exe" text 2>/dev/null </dev/null | tr -d '\r'

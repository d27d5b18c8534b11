#!/usr/bin/env bash
# What inputs made to cost take from the task list: one parse of the parse
# service (bench/parse_reply.cpp, against a local stand-in serving the
# reply) with an honest 48-result reply over 10,000 tasks and with two
# hostile replies (a 715 KB and a 5 MB value carried into 48 blocks), and
# the load and save of hostile list files (bench/tasklist_save.cpp): short
# texts that make many slots. Prints each program's line. Not a test: it
# prints figures.
#   bench/tasklist_costs.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
for exe in bench/parse_reply.exe bench/tasklist_save.exe; do
  [ -f "$build/$exe" ] || { echo "build first: $build/$exe is missing" >&2; exit 1; }
done

dir="$(mktemp -d /tmp/kestr-costs-XXXXXX)"
server_pid=""
. "$here/tests-prefix.sh"
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
wineserver -p >/dev/null 2>&1 </dev/null || true

# The replies and list files.
python3 - "$dir" <<'PY'
import os, sys
d = sys.argv[1]
def blocks(first_extra=""):
    out = []
    for i in range(48):
        extra = first_extra if i == 0 else ""
        out.append(f"<$>\r\n<N>a video title of ordinary length {i}\r\n<P>site\r\n<X>{1000 + i}\r\n{extra}"
                   f"<U>http://media.example/videos/2026/12/part-{i}.flv\r\n<&>\r\n")
    return "".join(out).encode("ascii")
replies = {"honest": blocks(), "hostile-715KB": blocks("<A>" + "a" * 715000 + "\r\n"),
           "hostile-5MB": blocks("<DF>" + "d" * 5000000 + "\r\n")}
for name, body in replies.items():
    os.makedirs(f"{d}/serve-{name}/interface")
    open(f"{d}/serve-{name}/interface/parsem-kestr2.php", "wb").write(body)
    print(f"reply {name} bytes {len(body)}", file=sys.stderr)
unresolved = "<$>\n<U>http://service.dirizaz.com/nil\n<&>\n"
lists = {"unresolved-880K-characters": unresolved * 20971,
         "empty-blocks-4M-characters": "<$>\n<&>\n" * 500000}
for name, text in lists.items():
    os.makedirs(f"{d}/list-{name}")
    data = b"\xff\xfe" + text.encode("utf-16-le")
    open(f"{d}/list-{name}/mainlisty.dxq", "wb").write(data)
    print(f"list {name} bytes {len(data)}", file=sys.stderr)
PY

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
export KESTR_SERVICE_ROOT="http://127.0.0.1:$port"
for reply in honest hostile-715KB hostile-5MB; do
  python3 -m http.server --bind 127.0.0.1 --directory "$dir/serve-$reply" "$port" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break || sleep 0.05
  done
  tasks=10000
  [ "$reply" = honest ] || tasks=0
  mkdir -p "$dir/saved-$reply"
  line="$(wine "$build/bench/parse_reply.exe" splice "$tasks" "$(winepath -w "$dir/saved-$reply")" 2>/dev/null </dev/null | tr -d '\r')"
  echo "reply $reply: $line"
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done

for list in unresolved-880K-characters empty-blocks-4M-characters; do
  line="$(wine "$build/bench/tasklist_save.exe" "$(winepath -w "$dir/list-$list")" 2>/dev/null </dev/null | tr -d '\r' || true)"
  echo "list $list: $line"
done

#!/bin/sh
# unprivileged.sh DIR COMMAND ARGS...
# Runs a test server as an ordinary user: started by root, it drops to
# nobody (DIR, the server's folder, is opened to it first); otherwise it
# runs as it is.
dir=$1
shift
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$dir"
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"

#!/usr/bin/env bash
# Starts kestr.exe under Wine: on the user's display when there is one,
# otherwise on a private X display, saving a screenshot to build/screen.png.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
. "$here/wine-env.sh"
# The maker's services are out of reach here: the update check and the tool
# fetch of start-up go to this machine instead.
export KESTR_SERVICE_ROOT="${KESTR_SERVICE_ROOT:-http://127.0.0.1:9}"

if [ -z "${KESTR_IN_XVFB:-}" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec wine "$build/kestr.exe"
fi

if [ -z "${KESTR_IN_XVFB:-}" ]; then
  export KESTR_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi
wine "$build/kestr.exe" >/dev/null 2>&1 &
sleep "${KESTR_SCREENSHOT_DELAY:-6}"
import -window root "$build/screen.png" && echo "screenshot: $build/screen.png"
# Nobody can use the window on a private display: end the program.
wineserver -k >/dev/null 2>&1
exit 0

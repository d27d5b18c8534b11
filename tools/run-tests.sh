#!/usr/bin/env bash
# Runs every test through CTest under Wine, on a private X display, in a
# Wine prefix of the tests' own.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"; jobs="${2:-4}"
# Further arguments go to CTest (e.g. -R Download to run some tests only).
shift $(( $# < 2 ? $# : 2 )); extra=("$@")

# The tests run in a prefix of their own, beside the user's (wine-env.sh).
kestr_prefix_role=tests
. "$here/wine-env.sh"

if [ -z "${KESTR_IN_XVFB:-}" ]; then
  export KESTR_IN_XVFB=1
  # The run fails if it changed anything in the prefix `make run` uses:
  # the user's settings, task list and downloads.
  exec python3 "$here/user-prefix-guard.py" "$kestr_user_prefix" -- \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build" "$jobs" "${extra[@]}"
fi

# Made, or brought up to date, by the same set-up as the user's.
"$here/wineprefix.sh" tests || exit 1
# One persistent server makes each later Wine start cheap; its output must
# not hold CTest's pipe open.
# A server left over from a run by hand may be tied to an X display that is
# gone: start from a fresh one.
wineserver -k >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 </dev/null
# A hidden program alive for the whole run keeps Wine's desktop from closing
# and re-opening between tests.
wine "$build/tests/keepalive.exe" >/dev/null 2>&1 </dev/null &
keep=$!
trap 'kill $keep 2>/dev/null; wineserver -k >/dev/null 2>&1' EXIT
# One program run to the end before the tests, so that none of them meets
# Wine's desktop while it is still starting.
timeout -k 5 60 wine "$build/tests/wine_proof.exe" >/dev/null 2>&1 </dev/null

# A Wine process now and then finishes its work and never exits, or dies in
# Wine's own libraries after it: a test that fails gets one more run, and the
# output keeps the failed run for a look.
cd "$build" && ctest --output-on-failure --timeout 300 --repeat until-pass:2 -j "$jobs" "${extra[@]}"

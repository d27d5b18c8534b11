# Sourced by the benches that start kestr.exe, with a short name for the
# bench's folder: runs the bench again on a private X display, then gives it
# a throwaway Wine prefix (removed at exit) in which the maker's services
# point at a closed port and the close asks no question. Needs top and
# build; sets dir (the bench's folder) and data (kestr's data folder).
if [ -z "${KESTR_IN_XVFB:-}" ]; then
  export KESTR_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$build"
fi

dir="$(mktemp -d "/tmp/kestr-$1-XXXXXX")"
export KESTR_WINEPREFIX="$dir/prefix"
. "$top/tools/wine-env.sh"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

echo "making a throwaway Wine prefix..." >&2
"$top/tools/wineprefix.sh" >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 </dev/null
# The maker's services are out of reach: the update check and the tool
# fetch go to a closed port of this machine.
export KESTR_SERVICE_ROOT="http://127.0.0.1:9"
# No question on close.
wine reg add 'HKLM\Software\kestr\youtubedownloadset' /v piloexittip /t REG_SZ /d 0 /f >/dev/null 2>&1
appdata="$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)"
data="$appdata/kestr"
mkdir -p "$data"

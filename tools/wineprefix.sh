#!/usr/bin/env bash
# Creates a Wine prefix the program or its tests run in, once per machine,
# and brings a prefix it made up to date in place when the recipe changes.
#   tools/wineprefix.sh          the user's prefix, the one `make run` uses
#   tools/wineprefix.sh tests    the tests' own prefix beside it (wine-env.sh)
#
# A stamp file marks the folder as this setup's. It goes into a new or empty
# folder before anything else does (saying "unfinished"), says "updating"
# while a prefix of an older recipe is brought up to date, and names the
# recipe once every step is done; so a set-up cut short (Ctrl-C, a closed
# terminal, a failed or hung step) is finished by the next run, which first
# stops what the cut one left running. A prefix is never deleted: the
# user's downloads (drive_c/KDownload) and task list live in it. A folder
# that holds anything else, without the stamp, is the user's and is left
# alone. One set-up of a prefix runs at a time: the others wait for it (on a
# lock held on the prefix's folder, which adds nothing to it) and then find
# it done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" = tests ]; then kestr_prefix_role=tests; fi
. "$here/wine-env.sh"
recipe=3
stamp="$WINEPREFIX/.kestr-prefix"
# A Wine step that hangs stops the set-up (to be finished by the next run)
# instead of holding make for ever.
step_limit="${KESTR_SETUP_STEP_LIMIT:-300}"
# A set-up waits this long for another one of the same prefix: longer than
# all of that one's steps.
lock_limit=1800
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then exit 0; fi

refuse() {
  echo "kestr: $WINEPREFIX holds files this setup did not make, and is left as it is." >&2
  echo "kestr: name a new or empty folder in KESTR_WINEPREFIX, or move that folder away." >&2
  exit 1
}
[ ! -e "$WINEPREFIX" ] || [ -d "$WINEPREFIX" ] || refuse

# Two set-ups of one prefix at once (two `make run`, or `make test` and a
# bench) would stop each other's Wine. The lock is held by flock, which
# keeps it from the set-up's own processes: the Wine server a step leaves
# running must not hold it.
if [ "${KESTR_PREFIX_LOCKED:-}" != "$WINEPREFIX" ]; then
  mkdir -p "$WINEPREFIX"
  export KESTR_PREFIX_LOCKED="$WINEPREFIX"
  busy=75
  status=0
  flock -n -E "$busy" -o "$WINEPREFIX" "$BASH" "$0" "$@" || status=$?
  if [ "$status" = "$busy" ]; then
    echo "kestr: another set-up of $WINEPREFIX is running: waiting for its end." >&2
    status=0
    flock -w "$lock_limit" -E "$busy" -o "$WINEPREFIX" "$BASH" "$0" "$@" || status=$?
    if [ "$status" = "$busy" ]; then
      echo "kestr: the other set-up of $WINEPREFIX has not ended in $lock_limit s; end it and run this again." >&2
    fi
  fi
  exit "$status"
fi

# Every Wine process of the prefix ends with its server. Asked by SIGINT
# alone, the server ends them and saves the registry however long that takes
# on a loaded machine (a plain -k kills it outright after some seconds,
# settings unsaved); one that does not end in time is killed.
stop_wine() {
  wineserver -k2 >/dev/null 2>&1 || true
  if ! timeout 60 wineserver -w >/dev/null 2>&1; then
    wineserver -k9 >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
}

if [ -f "$stamp" ]; then
  state="$(cat "$stamp")"
  case "$state" in
    "$recipe")
      # Finished by the set-up this one waited for.
      exit 0 ;;
    updating)
      # An update cut short: what it left running is this setup's own.
      stop_wine ;;
    '' | *[!0-9]*)
      # A first set-up cut short: its leftovers go first. Wine notes that
      # it has filled a new prefix before it has: without that note it
      # fills the prefix again, else every later start fails to load even
      # kernel32.
      stop_wine
      rm -f "$WINEPREFIX/.update-timestamp" ;;
    *)
      # Made by an older recipe: brought up to date over what is there.
      echo updating >"$stamp" ;;
  esac
  boot=--update
elif [ -z "$(ls -A "$WINEPREFIX")" ]; then
  echo unfinished >"$stamp"
  boot=--init
else
  refuse
fi
# A step that fails or hangs leaves no Wine process behind.
trap 'stop_wine; echo "kestr: the Wine prefix setup in $WINEPREFIX stopped before its end; running it again finishes it." >&2; exit 1' ERR

timeout -k 10 "$step_limit" wineboot "$boot" >/dev/null 2>&1
# Each step's server saves the registry as it ends: the next step, and the
# first program after the set-up, start once it has.
stop_wine

fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/wine/fonts/*; do ln -sf "$f" "$fonts/"; done
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
ln -sf "$cjk" "$fonts/wqy-microhei.ttc"

# A .reg file with Chinese names must be UTF-16LE with a BOM for regedit.
reg="$WINEPREFIX/kestr-setup.reg"
python3 - "$reg" <<'PY'
import sys
face = "WenQuanYi Micro Hei"
link = "wqy-microhei.ttc,WenQuanYi Micro Hei"
lines = ["Windows Registry Editor Version 5.00", ""]
lines += [r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]", '"Decorated"="N"', '"Managed"="N"', ""]
lines += [r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
for name in ["SimSun", "宋体", "NSimSun", "新宋体", "Microsoft YaHei", "微软雅黑", "SimHei", "黑体"]:
    lines.append(f'"{name}"="{face}"')
lines.append("")
lines += [r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink]"]
for name in ["Tahoma", "Tahoma Bold", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
             "MS Sans Serif", "Arial", "Segoe UI", "Lucida Sans Unicode", "Courier New"]:
    lines.append(f'"{name}"=hex(7):' + ",".join(f"{b:02x}" for b in (link + "\0\0").encode("utf-16-le")))
lines.append("")
lines += [r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]",
          f'"{face} (TrueType)"="wqy-microhei.ttc"', ""]
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
PY
reg_windows="$(timeout -k 10 "$step_limit" winepath -w "$reg" 2>/dev/null)"
timeout -k 10 "$step_limit" wine regedit /S "$reg_windows" >/dev/null 2>&1
stop_wine
echo "$recipe" >"$stamp"

#!/usr/bin/env bash
# Creates the Wine prefix the program and its tests run in, once per machine,
# and brings a prefix it made up to date in place when the recipe changes.
#
# A stamp file marks the folder as this setup's. It goes into a new or empty
# folder before anything else does (saying "unfinished") and names the recipe
# once every step is done; so a set-up cut short (Ctrl-C, a closed terminal,
# a failed step) is finished by the next run. A prefix is never deleted: the
# user's downloads (drive_c/KDownload) and task list live in it. A folder
# that holds anything else, without the stamp, is the user's and is left
# alone.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/wine-env.sh"
recipe=3
stamp="$WINEPREFIX/.kestr-prefix"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then exit 0; fi

if [ -f "$stamp" ]; then
  # Made by an older recipe, or cut short: finished over what is there. A
  # set-up cut short may have left its Wine processes behind, half started:
  # they are this setup's own, and the finishing run starts once their
  # server is gone. Wine notes that it has filled a new prefix before it
  # has: without that note it fills the prefix again, else every later
  # start fails to load even kernel32.
  if [ "$(cat "$stamp")" = unfinished ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX/.update-timestamp"
  fi
  boot=--update
elif [ ! -e "$WINEPREFIX" ] || { [ -d "$WINEPREFIX" ] && [ -z "$(ls -A "$WINEPREFIX")" ]; }; then
  mkdir -p "$WINEPREFIX"
  echo unfinished >"$stamp"
  boot=--init
else
  echo "kestr: $WINEPREFIX holds files this setup did not make, and is left as it is." >&2
  echo "kestr: name a new or empty folder in KESTR_WINEPREFIX, or move that folder away." >&2
  exit 1
fi
trap 'echo "kestr: the Wine prefix setup in $WINEPREFIX stopped before its end; running it again finishes it." >&2' ERR

# A wineboot that hangs stops the set-up (to be finished by the next run)
# instead of holding make for ever.
timeout -k 10 300 wineboot "$boot" >/dev/null 2>&1
wineserver -k || true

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
wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
wineserver -k || true
echo "$recipe" >"$stamp"

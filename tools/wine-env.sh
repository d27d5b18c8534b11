# Sourced by every script that starts Wine: one prefix per machine, 32-bit,
# Chinese locale (ANSI code page 936), quiet.
export WINEPREFIX="${KESTR_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestr/wine32}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree="
export LC_ALL="${KESTR_LOCALE:-zh_CN.UTF-8}"

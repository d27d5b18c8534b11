# Sourced by every script that starts Wine: a 32-bit prefix, Chinese locale
# (ANSI code page 936), quiet. Each checkout gets its own prefix, so that two
# checkouts can run their tests at once without stopping each other's server.
_kestr_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${KESTR_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestr/wine32-$(printf %s "$_kestr_top" | md5sum | cut -c1-8)}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET; no crash debugger (a crashed test must end, not wait in winedbg).
export WINEDLLOVERRIDES="mscoree=;winedbg.exe=d"
export LC_ALL="${KESTR_LOCALE:-zh_CN.UTF-8}"

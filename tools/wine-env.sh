# Sourced by every script that starts Wine: a 32-bit prefix, Chinese locale
# (ANSI code page 936), quiet. Each checkout gets its own prefix, so that two
# checkouts can run their tests at once without stopping each other's server.
#
# The prefix is the user's, the one `make run` uses (their downloads, task
# list and settings are in it), unless the sourcing script sets the shell
# variable kestr_prefix_role=tests first: then it is the tests' own, beside
# the user's, the same path with "-tests" after it, so that no test reads or
# writes what the user keeps. The role is not exported: a program started
# from a test that names a prefix in KESTR_WINEPREFIX gets that prefix.
_kestr_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kestr_user_prefix="${KESTR_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kestr/wine32-$(printf %s "$_kestr_top" | md5sum | cut -c1-8)}"
# Without trailing slashes, so that the tests' prefix lands beside the
# user's and not inside it.
kestr_user_prefix="$(realpath -m -s -- "$kestr_user_prefix")"
if [ "${kestr_prefix_role:-}" = tests ]; then
  export WINEPREFIX="$kestr_user_prefix-tests"
else
  export WINEPREFIX="$kestr_user_prefix"
fi
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET; no crash debugger (a crashed test must end, not wait in winedbg).
export WINEDLLOVERRIDES="mscoree=;winedbg.exe=d"
export LC_ALL="${KESTR_LOCALE:-zh_CN.UTF-8}"

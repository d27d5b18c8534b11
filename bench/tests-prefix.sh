# Sourced by the benches that need no Wine prefix of their own, after top is
# set: they run in the tests' prefix (made or brought up to date here),
# never in the user's, where `make run` keeps their downloads and settings.
kestr_prefix_role=tests
. "$top/tools/wine-env.sh"
"$top/tools/wineprefix.sh" tests >&2

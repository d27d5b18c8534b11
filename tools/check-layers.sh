#!/usr/bin/env bash
# Fails when a folder includes a folder above it. The layers, lowest first:
# platform; net and widgets (side by side, neither includes the other);
# engine; skin; app.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
declare -A rank=([platform]=0 [net]=1 [widgets]=1 [engine]=2 [skin]=3 [app]=4)
bad=0
for dir in "${!rank[@]}"; do
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$text")
    [ -n "${rank[$target]+x}" ] || continue
    if [ "$target" != "$dir" ] && [ "${rank[$target]}" -ge "${rank[$dir]}" ]; then
      echo "${file#$top/}:$line includes $target/, a layer not below $dir/"; bad=1
    fi
  done < <(grep -rnE '^\s*#\s*include\s+"[a-z]+/' "$top/$dir" --include='*.h' --include='*.cpp' || true)
done
[ "$bad" = 0 ] && echo "every include points down the layers"
[ "$bad" = 0 ]

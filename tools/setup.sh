#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, once.
# Safe to run again: it only touches what is missing.
set -euo pipefail

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  need_update=1
fi

for p in wine wine32:i386 fonts-wine fonts-wqy-microhei g++-mingw-w64-i686-posix \
         gcc-mingw-w64-i686-posix xvfb xauth locales cmake make python3 g++ \
         microsocks tinyproxy dante-server nginx-light squid imagemagick x11-apps x11-utils xdotool \
         googletest dpkg-dev curl util-linux; do
  have "$p" || need_pkgs+=("$p")
done

if [ ${#need_pkgs[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

# The program expects the ANSI code page 936: Wine takes it from the zh_CN locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
# Code page 1252 for the tests that check the narrow paths under a Western
# locale, and the user locales that name the program otherwise. Wine takes
# the locale's number from the name alone, but a locale the system lacks
# leaves Wine's side in plain ASCII: no file with a Chinese name can be made.
for loc in en_US en_GB en_AU en_CA en_NZ ja_JP ko_KR zh_TW zh_HK zh_SG; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc.utf8$"; then
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done

# JPEG support is Debian's own libjpeg-turbo source, cross-built by the
# configure step (tools/libjpeg.cmake); fetching it needs source lists, which
# a fresh machine lacks. They mirror the binary lists already configured.
if ! apt-get source --print-uris libjpeg-turbo >/dev/null 2>&1; then
  src=/etc/apt/sources.list.d/kestr-deb-src.sources
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$src" ] || continue
    grep -qE '^URIs:.*debian' "$f" || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" >> "$tmp"; echo >> "$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list > "$tmp.list"
  fi
  if [ -s "$tmp" ]; then $SUDO install -m 644 "$tmp" "$src"; fi
  if [ -s "$tmp.list" ]; then $SUDO install -m 644 "$tmp.list" /etc/apt/sources.list.d/kestr-deb-src.list; fi
  rm -f "$tmp" "$tmp.list"
  $SUDO apt-get update -qq
fi

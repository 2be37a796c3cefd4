#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need.
# Usage: scripts/install-deps.sh [play|web|test]  (web: what building the page in a browser needs)
# Packages already present are left alone; nothing runs when nothing is missing.
set -euo pipefail

mode=${1:-test}

need=(cmake ninja-build g++ pkg-config zlib1g-dev libpng-dev libx11-dev console-data libncurses-dev ncurses-base
      libdbus-1-dev libatk1.0-dev libatk-bridge2.0-dev)
if [ "$mode" = web ] || [ "$mode" = test ]; then
  need+=(emscripten node-acorn python3)
fi
if [ "$mode" = test ]; then
  need+=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev
         xvfb xdotool x11-apps x11-xkb-utils libxtst-dev libxdamage-dev
         libxext-dev valgrind chromium openbox
         lintian desktop-file-utils appstream appstream-util mandoc groff-base man-db dpkg-dev file
         tmux ncurses-term kitty-terminfo
         x11-xserver-utils libsdl2-2.0-0
         dbus-daemon dbus-bin at-spi2-core python3-pyatspi x11-utils)
  # The page's tests run an accessibility checker from npm; a Node.js that brings its own npm is kept.
  command -v npm >/dev/null || need+=(npm)
fi

missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done

# Any SDL 1.2 development package that is already installed is kept: the classic
# one and the compatibility layer over SDL 2 conflict, and the code builds on both.
# dpkg decides, not pkg-config, which may be among the packages still to install.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if ! installed libsdl1.2-dev && ! installed libsdl1.2-compat-dev; then
  missing+=(libsdl1.2-dev)
fi

# The window tests also run the game on the SDL 1.2 compatibility layer over SDL 2. Its package
# conflicts with the classic one, so it is unpacked beside the build instead of installed.
compat_dir="$(cd "$(dirname "$0")/.." && pwd)/build/sdl12-compat"
fetch_compat() {
  [ "$mode" = test ] || return 0
  [ -e "$compat_dir/usr/lib/x86_64-linux-gnu/sdl12-compat/libSDL-1.2.so.0" ] && return 0
  local tmp
  tmp=$(mktemp -d)
  if (cd "$tmp" && apt-get download libsdl1.2-compat >/dev/null 2>&1); then
    mkdir -p "$compat_dir"
    dpkg-deb -x "$tmp"/libsdl1.2-compat_*.deb "$compat_dir"
  else
    echo "install-deps: could not download libsdl1.2-compat; the window tests on it will be skipped" >&2
  fi
  rm -rf "$tmp"
}

# The page's tests take their accessibility checker from npm, at the version tests/web's lock file names.
fetch_npm() {
  [ "$mode" = test ] || return 0
  local folder
  folder="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  local pinned installed
  pinned=$(sed -n 's/.*"axe-core": "\(.*\)".*/\1/p' "$folder/package.json")
  installed=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$folder/node_modules/axe-core/package.json" 2>/dev/null || true)
  [ -n "$pinned" ] && [ "$pinned" = "$installed" ] && return 0
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}

if [ ${#missing[@]} -eq 0 ]; then
  fetch_compat
  fetch_npm
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these packages are missing and installing them needs root or sudo: ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fetch_compat
fetch_npm

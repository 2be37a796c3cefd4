#!/bin/sh
# Unpacks the Debian package into a throwaway root and starts the game it installs, the program
# its desktop entry names, on a private X server: the window must be of the entry's
# StartupWMClass and show the title screen.
# Usage: installed_game.sh PACKAGE-DIRECTORY TITLE-CHECK APP-ID PREFIX
set -eu
package_dir=$1 title_check=$2 app_id=$3 prefix=$4
set -- "$package_dir"/hollowmerle_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "installed_game.sh: not one package in $package_dir" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$1" "$root"
desktop="$root$prefix/share/applications/$app_id.desktop"
program=$(sed -n 's/^Exec=//p' "$desktop")
window_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -x "$root$program" ] || { echo "installed_game.sh: the package has no $program" >&2; exit 1; }
"$title_check" "$root$program" "$window_class"

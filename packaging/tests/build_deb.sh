#!/bin/sh
# Builds the Debian package from the build tree with CPack, afresh, and checks its file name.
# Usage: build_deb.sh CPACK BUILD-DIRECTORY PACKAGE-DIRECTORY VERSION
set -eu
cpack=$1 build=$2 package_dir=$3 version=$4
rm -rf "$package_dir"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB
name="hollowmerle_${version}_$(dpkg --print-architecture).deb"
found=$(ls "$package_dir")
[ "$found" = "$name" ] || { echo "build_deb.sh: expected $name in $package_dir, found: $found" >&2; exit 1; }
dpkg-deb --info "$package_dir/$name"

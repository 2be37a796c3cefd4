#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain build (with the tests
# of the real window under Xvfb), the Debian package, the sanitizer builds, the page in a
# browser, and a brief fuzzing run. Each build's ctest also replays the fuzz seeds; longer fuzzing
# is scripts/fuzz.sh's, run by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
step() { printf '\n== %s\n' "$*"; }

step "build and test: default"
cmake --preset default -DHOLLOWMERLE_TESTS=ON >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

step "package: the install tree, the validators, lintian and the installed game"
cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
ctest --preset package -L package -j "$jobs"

for preset in asan tsan; do
  step "build and test: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

step "build and test: web (the page in a headless Chromium)"
cmake --preset web -DHOLLOWMERLE_TESTS=ON >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web -j "$jobs"

step "fuzz, briefly"
scripts/fuzz.sh 5

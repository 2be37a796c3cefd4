#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
cmake --preset default -DHOLLOWMERLE_TESTS=OFF >/dev/null
cmake --build --preset default --target hollowmerle
exec build/default/hollowmerle

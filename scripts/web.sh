#!/usr/bin/env bash
# Builds the page in a browser (the web preset: build/web/index.html, hollowmerle.js and
# hollowmerle.wasm) and serves it on this machine with python3 -m http.server.
#
#   scripts/web.sh [PORT]    (PORT 8000 unless given; Ctrl+C stops the server)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}

scripts/install-deps.sh web
cmake --preset web -DHOLLOWMERLE_TESTS=OFF >/dev/null
cmake --build --preset web

echo
echo "Hollowmerle Cave is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web

#!/usr/bin/env bash
# Runs the default build's whole ctest N times beside BUSY busy loops, and prints each run's
# failures: the suite must pass on a machine busy with other work. The whole output of a run
# that failed is kept in build/soak/run-K.log, with each failing test's own output.
#   scripts/soak-tests.sh [N] [BUSY]     (defaults: 20 runs, half as many loops as cores)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
busy=${2:-$(($(nproc) / 2))}

cmake --preset default -DHOLLOWMERLE_TESTS=ON >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null

loops=()
stop_loops() { ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null; wait 2>/dev/null || true; }
trap stop_loops EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  loops+=($!)
done

kept=build/soak
rm -rf "$kept"
mkdir -p "$kept"
log=$(mktemp)
failed_runs=0
for ((run = 1; run <= runs; run++)); do
  if ctest --preset default -j "$(nproc)" --output-on-failure >"$log" 2>&1; then
    printf 'run %d of %d: passed\n' "$run" "$runs"
  else
    failed_runs=$((failed_runs + 1))
    printf 'run %d of %d: failed\n' "$run" "$runs"
    sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || tail -5 "$log"
    cp "$log" "$kept/run-$run.log"
  fi
done
rm -f "$log"
printf '%d of %d runs failed beside %d busy loops\n' "$failed_runs" "$runs" "$busy"
((failed_runs == 0)) || printf 'their output: %s/\n' "$kept"
((failed_runs == 0))

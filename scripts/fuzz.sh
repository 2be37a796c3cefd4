#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each for a bounded time from
# its seed corpus in fuzz/corpus/ (every ctest run replays those seeds; this looks for new inputs). Exits non-zero as soon as a target crashes, hangs or leaks;
# the input that did it is left in build/fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
targets=(line_editor_fuzzer console_fuzzer game_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

work=build/fuzz/corpus
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
for target in "${targets[@]}"; do
  printf -- '-- %s for %ss\n' "$target" "$seconds"
  mkdir -p "$work/$target"
  # New inputs go to the first folder, which is the build's own; the seeds are only read.
  # The wrapper keeps the sanitizers' shadow memory clear of a randomised address space.
  if ! scripts/run-sanitized.sh build/fuzz/fuzz/"$target" "$work/$target" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" >"$artifacts/$target.log" 2>&1; then
    tail -n 60 "$artifacts/$target.log"
    echo "fuzz: $target failed; its input is in $artifacts/" >&2
    exit 1
  fi
  grep -E 'DONE|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$artifacts/$target.log"
done

#!/usr/bin/env bash
# Renews every copy of the game's screens that the tests compare with, from the built game: the
# golden screens tests/golden/*.txt (written by the headless tests) and the stream's transcript
# tests/terminal/walkthrough.transcript (written by the piped walkthrough). The window's, the
# terminal's, the page's and the accessibility tests read these same files and keep no copies.
#   scripts/update-golden.sh [BUILD_DIR]
# Without BUILD_DIR it configures and builds the default preset. A BUILD_DIR must be a build of
# this tree with the tests (-DHOLLOWMERLE_TESTS=ON); it is built first. Afterwards the renewed
# files are checked again without renewing, and `git diff --stat` says what changed: read the
# diff before committing it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if (($# > 1)); then
  echo "usage: $0 [BUILD_DIR]" >&2
  exit 2
fi
if (($# == 1)); then
  build=$(cd "$1" && pwd)
else
  cmake --preset default -DHOLLOWMERLE_TESTS=ON >/dev/null
  build=$root/build/default
fi

# The tests write into the source tree they were configured from: it must be this one.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ "$source_dir" != "$root" ]]; then
  echo "$build is not a build of $root" >&2
  exit 2
fi
cmake --build "$build" -j "${JOBS:-8}" >/dev/null

headless=$build/tests/hm_tests
stream=$build/tests/terminal/hm_terminal_tests
for program in "$headless" "$stream"; do
  if [[ ! -x "$program" ]]; then
    echo "no $program: configure $build with -DHOLLOWMERLE_TESTS=ON" >&2
    exit 2
  fi
done

# Every golden file must be written by this run; one that is not is left over from a screen that
# no test shows any more.
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
touch -d '1 second ago' "$marker"  # some file systems keep a file's time to the second

renew() { HOLLOWMERLE_UPDATE_GOLDEN=1 "$@" >/dev/null; }
renew "$headless" --gtest_filter='*' --gtest_brief=1
renew "$stream" --gtest_filter='StreamWalkthrough.MatchesTheGoldenTranscript'

stale=$(find tests/golden -name '*.txt' ! -newer "$marker"; find tests/terminal -name '*.transcript' ! -newer "$marker")
if [[ -n "$stale" ]]; then
  printf 'not written by any test (left over?):\n%s\n' "$stale" >&2
  exit 1
fi

# The renewed files against the game again: two tests that wrote one file with different screens
# fail here.
"$headless" --gtest_brief=1 >/dev/null || {
  echo "the headless tests fail against the renewed golden screens: $headless --gtest_brief=1" >&2
  exit 1
}
"$stream" --gtest_filter='StreamWalkthrough.*:FileInput.*' --gtest_brief=1 >/dev/null || {
  echo "the stream's tests fail against the renewed transcript: $stream --gtest_filter='StreamWalkthrough.*'" >&2
  exit 1
}

git -c color.ui=never diff --stat -- tests/golden tests/terminal/walkthrough.transcript

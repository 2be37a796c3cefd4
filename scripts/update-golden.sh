#!/usr/bin/env bash
# Renews every copy of the game's screens that the tests compare with, from the built game: the
# golden screens tests/golden/*.txt (written by the headless tests) and the stream's transcript
# tests/terminal/walkthrough.transcript (written by the piped walkthrough). The window's, the
# terminal's, the page's and the accessibility tests read these same files and keep no copies.
#   scripts/update-golden.sh [BUILD_DIR]
# Without BUILD_DIR it configures and builds the default preset. A BUILD_DIR must be a build of
# this tree with the tests (-DHOLLOWMERLE_TESTS=ON); it is built first. Afterwards the renewed
# files are checked again without renewing, and `git diff --stat` says what changed (and which
# files are new): read the diff before committing it.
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
if [[ -z "$source_dir" || "$(realpath "$source_dir")" != "$(realpath "$root")" ]]; then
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

# A test that fails while the files are written (a line too long for its row, say) is reported by
# the check below.
HOLLOWMERLE_UPDATE_GOLDEN=1 "$headless" >/dev/null || true
HOLLOWMERLE_UPDATE_GOLDEN=1 "$stream" --gtest_filter='StreamWalkthrough.MatchesTheGoldenTranscript' >/dev/null || true

stale=$(find tests/golden -name '*.txt' ! -newer "$marker"; find tests/terminal -name '*.transcript' ! -newer "$marker")
if [[ -n "$stale" ]]; then
  printf 'not written by any test (left over?):\n%s\n' "$stale" >&2
  exit 1
fi

# The renewed files against the game again, and the rules of the text: two tests that wrote one
# file with different screens fail here, and so does a text that breaks a rule.
check() {
  local output
  output=$("$@" --gtest_brief=1 2>&1) && return 0
  printf '%s\n' "$output" | grep -v '^Running main'
  return 1
}
failed=0
check "$headless" || failed=1
check "$stream" --gtest_filter='StreamWalkthrough.*:FileInput.*' || failed=1
if ((failed)); then
  echo "the tests above fail against the renewed files" >&2
  exit 1
fi

git -c color.ui=never diff --stat -- tests/golden tests/terminal
git ls-files --others --exclude-standard -- tests/golden | sed 's/^/new: /'

#!/bin/sh
# Runs a program under valgrind's memcheck, failing on any error or leak it reports.
# Exits 77, which the test takes as skipped, when valgrind is not installed.
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: skipped"
  exit 77
fi
exec valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
  --track-origins=yes --quiet "$@"

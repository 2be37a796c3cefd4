#!/bin/sh
# Runs a checker and passes only when it exits 0 and prints nothing but lines that match
# ALLOWED, an extended regular expression (blank lines are always allowed).
# Usage: quiet.sh ALLOWED COMMAND [ARGUMENT...]
allowed=${1:-'^$'}
shift
output=$("$@" 2>&1)
status=$?
[ -n "$output" ] && printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "quiet.sh: $1 exited with status $status" >&2
  exit 1
fi
unexpected=$(printf '%s\n' "$output" | grep -Ev -e '^[[:space:]]*$' -e "$allowed")
if [ -n "$unexpected" ]; then
  echo "quiet.sh: $1 printed more than it may:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
exit 0

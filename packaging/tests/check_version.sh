#!/bin/sh
# Checks that what an install delivers says the project's version: each program's --version,
# its man page, and the changelog's newest entry.
# Usage: check_version.sh ROOT BINDIR VERSION PROGRAM...
set -u
root=$1 bindir=$2 version=$3
shift 3
wrong=""
for program; do
  [ "$("$root/$bindir/$program" --version)" = "$program $version" ] || wrong="$wrong, $program --version"
  gzip -dc "$root/share/man/man6/$program.6.gz" | grep -qxF ".Dq $program $version" ||
    wrong="$wrong, the man page of $program"
done
newest=$(gzip -dc "$root/share/doc/hollowmerle/changelog.gz" | head -n 1)
[ "${newest#"hollowmerle ($version) "}" != "$newest" ] || wrong="$wrong, the changelog's newest entry ($newest)"
if [ -n "$wrong" ]; then
  echo "check_version.sh: these do not say $version: ${wrong#, }" >&2
  exit 1
fi
echo "check_version.sh: $# programs, their man pages and the changelog say $version"

#!/bin/sh
# Checks that what an install delivers says the project's version: each program's --version,
# its man page, and the changelog's newest entry.
# Usage: check_version.sh ROOT BINDIR VERSION PROGRAM...
set -u
root=$1 bindir=$2 version=$3
shift 3
failures=0
fail() {
  echo "check_version.sh: $*" >&2
  failures=$((failures + 1))
}
for program; do
  said=$("$root/$bindir/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version says '$said', not '$program $version'"
  gzip -dc "$root/share/man/man6/$program.6.gz" | grep -qxF ".Dq $program $version" ||
    fail "the man page of $program does not say '$program $version'"
done
newest=$(gzip -dc "$root/share/doc/hollowmerle/changelog.gz" | head -n 1)
[ "${newest#"hollowmerle ($version) "}" != "$newest" ] || fail "the changelog's newest entry is '$newest', not $version"
[ "$failures" -eq 0 ] || exit 1
echo "check_version.sh: $# programs and the changelog say $version"

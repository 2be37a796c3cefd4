#!/bin/sh
# Checks an install tree: every file where it belongs and nothing else, the executables
# executable and everything else read-only, icons of their directory's size, compressed files
# without a time stamp, and a desktop entry that starts the installed window program.
# Usage: check_tree.sh DESTDIR PREFIX BINDIR MODULEDIR EXPECTED-LIST WITH-TERM(0|1) APP-ID
set -u
destdir=$1 prefix=$2 bindir=$3 moduledir=$4 expected_list=$5 with_term=$6 app_id=$7
root="$destdir$prefix"
failures=0
fail() {
  echo "check_tree.sh: $*" >&2
  failures=$((failures + 1))
}

[ -d "$root" ] || { echo "check_tree.sh: nothing installed under $root" >&2; exit 1; }

# The files and links, against the list.
expected=$(grep -v '^#' "$expected_list" | sed "s|@BINDIR@|$bindir|; s|@MODULEDIR@|$moduledir|" |
  if [ "$with_term" = 1 ]; then sed 's|^term ||'; else grep -v '^term '; fi |
  sed "s|^|$prefix/|" | sort)
found=$(cd "$destdir" && find . ! -type d | sed 's|^\.||' | sort)
if [ "$expected" != "$found" ]; then
  fail "the install tree differs from the list (- missing, + unexpected):"
  printf '%s\n' "$expected" >"$destdir.expected"
  printf '%s\n' "$found" >"$destdir.found"
  diff -u "$destdir.expected" "$destdir.found" | sed -n '4,$p' | grep '^[-+]' >&2
fi

# Modes: directories 755, executables 755, all else 644; every entry a plain file or directory.
for entry in $(cd "$destdir" && find . | sed 's|^\.||'); do
  path="$destdir$entry"
  mode=$(stat -c %a "$path")
  if [ -L "$path" ]; then
    fail "$entry is a symbolic link"
  elif [ -d "$path" ]; then
    [ "$mode" = 755 ] || fail "$entry: directory mode $mode, not 755"
    [ -n "$(ls -A "$path")" ] || fail "$entry is an empty directory"
  elif [ "${entry%/*}" = "$prefix/$bindir" ]; then
    [ "$mode" = 755 ] || fail "$entry: mode $mode, not 755"
    head -c 4 "$path" | grep -q 'ELF' || fail "$entry is not an ELF executable"
  else
    [ "$mode" = 644 ] || fail "$entry: mode $mode, not 644"
  fi
done

# Each icon is a PNG of its directory's size.
for icon in "$root"/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  file -b "$icon" | grep -q "^PNG image data, ${size%x*} x ${size#*x}," ||
    fail "${icon#"$destdir"} is not a ${size} PNG: $(file -b "$icon")"
done

# Compressed files are whole, and carry neither a file name nor a time stamp (gzip -n).
for packed in $(find "$root" -name '*.gz'); do
  gzip -t "$packed" || fail "${packed#"$destdir"} is not a whole gzip file"
  header=$(od -An -tx1 -N8 "$packed" | tr -d ' \n')
  [ "${header#1f8b08}" != "$header" ] || fail "${packed#"$destdir"} is not gzip data"
  flags=${header#1f8b08}
  [ "$flags" = 0000000000 ] || fail "${packed#"$destdir"} keeps a name or a time stamp (header $header)"
done

# The desktop entry starts the installed window program by its absolute path.
desktop="$root/share/applications/$app_id.desktop"
for key in Exec TryExec; do
  program=$(sed -n "s/^$key=//p" "$desktop")
  [ "$program" = "$prefix/$bindir/hollowmerle" ] || fail "$key=$program, not $prefix/$bindir/hollowmerle"
done

[ "$failures" -eq 0 ] || exit 1
echo "check_tree.sh: $(printf '%s\n' "$found" | wc -l) files, each where it belongs"

#!/bin/sh
# Checks that the package's copyright file states the font's licence as its source does: it
# names the font the glyph table was generated from, and quotes, word for word, the statement
# of console-data's copyright file on the licence of its fonts.
# Usage: check_copyright.sh OUR-COPYRIGHT FONT CONSOLE-DATA-COPYRIGHT
set -eu
ours=$1 font=$2 theirs=$3
# A file's words on one line, DEP-5's continuation spaces and paragraph dots gone.
words() { sed 's/^ \.$//' "$1" | tr -s ' \t\n' '   '; }
statement=$(sed -n '/^The Linux Console Tools data are/,/for details)\.$/p' "$theirs" | tr -s ' \t\n' '   ' | sed 's/ $//')
[ -n "$statement" ] || { echo "check_copyright.sh: $theirs no longer has the statement on its fonts" >&2; exit 1; }
case "$(words "$ours")" in
  *"\"$statement\""*) ;;
  *) echo "check_copyright.sh: $ours does not quote console-data's statement: \"$statement\"" >&2; exit 1 ;;
esac
grep -qF "$font" "$ours" || { echo "check_copyright.sh: $ours does not name the font $font" >&2; exit 1; }
grep -q '^License: GPL-2$' "$ours" || { echo "check_copyright.sh: $ours has no GPL-2 licence paragraph" >&2; exit 1; }
echo "check_copyright.sh: the copyright file names $font and quotes console-data's statement"

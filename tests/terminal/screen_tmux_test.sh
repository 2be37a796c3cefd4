#!/usr/bin/env bash
# hollowmerle-term --screen inside tmux under each TERM it must know: the 80x25 text tmux shows
# equals the headless front end's golden screens at each wait, the keys edit the line as in the
# window, the whole last screen stays readable after the run with the shell's next line below it
# (whether the terminal has an alternate screen or not), and `stty -g` is the same afterwards;
# then Ctrl+Z and `fg` in the middle of a line under an interactive shell, in both modes.
#
#   screen_tmux_test.sh HOLLOWMERLE_TERM GOLDEN_DIR
set -euo pipefail
program=$1 golden=$2
terms=(xterm-256color vte-256color xterm-kitty linux vt100 tmux-256color screen)

work=$(mktemp -d)
socket="" sessions=0
# Starts a detached 80x25 tmux running the command, each on a server of its own.
start_session() {
  sessions=$((sessions + 1))
  socket="hm-screen-$$-$sessions"
  tmux -L "$socket" -f /dev/null new-session -d -s game -x 80 -y 25 "$1"
  tmux -L "$socket" set-option -t game status off >/dev/null
}
cleanup() {
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL [$term]: $*" >&2
  failures=$((failures + 1))
}

# The pane's 25 rows, trailing spaces removed.
capture() { tmux -L "$socket" capture-pane -p -t game | sed 's/ *$//'; }
# Everything the pane has shown, its history too, trailing spaces and blank lines at the end removed.
capture_all() { tmux -L "$socket" capture-pane -p -S - -t game | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Waits until the pane shows the text; false after 10 s.
wait_for() {
  for _ in $(seq 200); do
    capture | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# A row (from 1) of a golden screen, trailing spaces removed: the texts waited for are the game's own.
golden_row() { sed -n "$2{s/ *\$//;p;q}" "$golden/$1.txt"; }
# The first line of the description NORTH leads to from the cave mouth, from the stream's transcript.
north_of_the_mouth() { awk '/^> N$/ { getline; getline; print; exit }' "$(dirname "$0")/walkthrough.transcript"; }

# Compares the pane with a golden screen once the pane shows its row `row`.
expect_screen() {
  local name=$1 shown
  shown=$(golden_row "$1" "$2")
  wait_for "$shown" || { fail "$name: '$shown' never appeared"; capture >&2; return 0; }
  # A golden file holds the 25 rows, then the cursor ("cursor: row R, column C, shown" while a line is read).
  # The rest of the screen comes in the same refresh: the pane is read again until it matches, for up to 10 s.
  for _ in $(seq 200); do
    diff <(capture) <(head -n 25 "$golden/$name.txt" | sed 's/ *$//') >"$work/diff" && break
    sleep 0.05
  done
  if [ -s "$work/diff" ]; then
    fail "$name differs from the headless screen:"
    cat "$work/diff" >&2
  fi
  local want
  want=$(sed -n 's/^cursor: row \([0-9]*\), column \([0-9]*\), shown$/\2,\1/p' "$golden/$name.txt")
  if [ -n "$want" ]; then
    local x y
    IFS=, read -r x y < <(tmux -L "$socket" display-message -p -t game '#{cursor_x},#{cursor_y}')
    [ "$((x + 1)),$((y + 1))" = "$want" ] || fail "$name: the cursor is at column $((x + 1)), row $((y + 1)), not $want"
  fi
}

keys() { tmux -L "$socket" send-keys -t game "$@"; }

for term in "${terms[@]}"; do
  infocmp "$term" >/dev/null 2>&1 || { fail "terminfo has no entry (install ncurses-term and kitty-terminfo)"; continue; }
  rm -f "$work"/before "$work"/after "$work"/status
  start_session "stty -g >'$work/before'; TERM=$term LC_ALL=C.UTF-8 '$program' --screen; s=\$?; echo \$s >'$work/status'; stty -g >'$work/after'; echo rc=\$s; sleep 60"

  expect_screen title 16     # the last line
  keys Space
  expect_screen first_turn 3 # the compass
  keys -l HELP
  keys Enter
  expect_screen help 19      # the key prompt
  keys Space
  # An arrow, a function key and Page Up add nothing; Backspace crosses back over the wrapped row.
  keys -l "$(printf '%78s' '')Q"
  keys BSpace BSpace Up F5 PageUp
  keys -l LOOK
  keys Enter
  wait_for "$(golden_row look_cave_mouth 12)" || fail "the edited line was not LOOK"
  keys Space
  keys -l "  qUiT "
  keys Enter
  expect_screen quit 25      # the end-of-run prompt
  keys Space
  for _ in $(seq 200); do [ -s "$work/after" ] && break; sleep 0.05; done
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2>/dev/null || echo none)"
  cmp -s "$work/before" "$work/after" || fail "stty -g before $(cat "$work/before"), after $(cat "$work/after" 2>/dev/null)"
  # The whole last screen, then the shell's next line on a line of its own.
  wait_for "rc=" || fail "the shell printed nothing after the run"
  { head -n 25 "$golden/quit.txt" | sed 's/ *$//'; echo "rc=0"; } >"$work/last"
  if ! diff <(capture_all | tail -n 26) "$work/last" >"$work/diff"; then
    fail "the last screen and the line after it differ:"
    cat "$work/diff" >&2
  fi
  tmux -L "$socket" kill-server 2>/dev/null || true
done

# Ctrl+Z under an interactive shell, in both modes: the shell gets its settings back while the game
# is stopped, and after `fg` the game reads keys raw again (a line typed is echoed once, by the game).
for mode in "" --screen; do
  term="suspend ${mode:-stream}"
  start_session "bash --norc --noprofile -i"
  keys "stty -g >'$work/before'; clear; LC_ALL=C.UTF-8 TERM=xterm-256color '$program' $mode; stty -g >'$work/after'" Enter
  wait_for "$(golden_row title 16)" || fail "the game did not start"
  keys Space
  wait_for "$(golden_row first_turn 3)" || fail "no first turn"
  keys -l NOR
  wait_for "> NOR" || fail "NOR was not echoed"
  keys C-z
  wait_for "Stopped" || fail "Ctrl+Z did not stop the game"
  keys "stty -g >'$work/stopped'; fg" Enter
  # After fg the line under way shows again as typed: the stream prints it on a line of its own
  # below the shell's, the full screen draws the screen again.
  for _ in $(seq 200); do
    capture | awk '/fg$/ { after = 1; next } after && /^> NOR$/ { found = 1 } END { exit !found }' && break
    [ -n "$mode" ] && capture | grep -q "^> NOR" && ! capture | grep -q "Stopped" && break
    sleep 0.05
  done
  keys -l TH
  keys Enter
  wait_for "$(north_of_the_mouth)" || fail "no answer to NORTH after fg"
  [ -n "$mode" ] || capture | grep -q "^> NORTH$" || fail "the line after fg does not read NORTH"
  capture | grep -q "NORTHTH" && fail "the terminal echoed the line as well: not raw after fg"
  keys C-c
  for _ in $(seq 200); do [ -s "$work/after" ] && break; sleep 0.05; done
  cmp -s "$work/before" "$work/stopped" || fail "stty -g while stopped: $(cat "$work/stopped" 2>/dev/null)"
  cmp -s "$work/before" "$work/after" || fail "stty -g after: $(cat "$work/after" 2>/dev/null)"
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -f "$work"/before "$work"/after "$work"/stopped
done

[ "$failures" -eq 0 ] && echo "all ${#terms[@]} terminals passed, and Ctrl+Z in both modes"
exit $((failures > 0))

#!/usr/bin/env bash
# Builds the bench preset, measures the game against its references and prints one table of
# figures (Markdown): the game's figure, the reference's taken in the same run, and the limit.
#
#   bench/run.sh [--quick]
#
# The window figures are taken under Xvfbs of this script's own: 1920x1080 for the window at 1x
# and at --scale 2, 3840x2160 for the full screen; the terminal's through a pseudo-terminal, the
# page's in a headless Chromium (bench/web.py, the web preset). --quick shortens the idle
# measurement to 5 s and types 100 keys, for trying the script out; the figures of record use
# the full 30 s and 500 keys. The accessibility rows run the window on a session bus of their own
# (bench/accessibility_bus.sh), with a client that listens as a screen reader does.
set -euo pipefail
cd "$(dirname "$0")/.."

idle_seconds=30 keys=500 startup_runs=20 repetitions=15 rss_seconds=20
if [ "${1:-}" = --quick ]; then
  idle_seconds=5 keys=100 startup_runs=3 repetitions=5 rss_seconds=5
fi

# Only the table goes to standard output; the build and the benchmarks' own reports go to standard error.
scripts/install-deps.sh test >&2
cmake --preset bench -DHOLLOWMERLE_TESTS=OFF >/dev/null
cmake --build --preset bench -j "$(nproc)" >&2
build=build/bench

work=$(mktemp -d)
xvfb_pids=()
cleanup() {
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb NAME WxHxD: starts an Xvfb with that screen; its display goes to $work/NAME.display.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$work/$1.display" 2>"$work/$1.log" &
  xvfb_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/$1.display" ] && break
    sleep 0.1
  done
  [ -s "$work/$1.display" ] || { cat "$work/$1.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
}
# probe NAME OPTION...: the window probe on the Xvfb NAME, its figures on standard output.
probe() {
  local name=$1
  shift
  DISPLAY=":$(head -n1 "$work/$name.display")" SDL_VIDEODRIVER=x11 "$build/bench/hm_window_probe" \
    "$build/app/hollowmerle" "$build/bench/hm_bare_window" "$build/bench/hm_print_window" \
    --idle-seconds "$idle_seconds" --keys "$keys" "$@"
}
# The bus probes run the probe under a command that sets the bus up, in a shell of its own.
export -f probe
export work build idle_seconds keys startup_runs

echo "== the console's core (Google Benchmark)" >&2
"$build/bench/hm_core_bench" --figures="$work/core.txt" --benchmark_filter='frame|cell|print' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 >&2
"$build/bench/hm_core_bench" --figures="$work/session.txt" --benchmark_filter=session >&2

echo "== the window under Xvfb" >&2
start_xvfb desktop 1920x1080x24
start_xvfb uhd 3840x2160x24
probe desktop --startup-runs "$startup_runs" >"$work/window.txt"
echo "== the window at --scale 2, and in full screen at 3840x2160" >&2
probe desktop --scaled s2_ --game-option --scale --game-option 2 >"$work/scale2.txt"
probe uhd --scaled fs_ --game-option --fullscreen >"$work/full.txt"

echo "== the window without a session bus, with an accessibility bus that says off, with a screen reader on" >&2
# bus_probe PREFIX COMMAND...: the probe at 1920x1080 under COMMAND, its figures named PREFIX...
bus_probe() {
  local prefix=$1
  shift
  "$@" bash -c 'probe desktop --startup-runs "$startup_runs" --bus "$1"' bash "$prefix"
}
bus_probe nobus_ env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR >"$work/nobus.txt"
bus_probe atoff_ bench/accessibility_bus.sh off >"$work/atoff.txt"
bus_probe reader_ bench/accessibility_bus.sh reader >"$work/reader.txt"
echo "== the screen reader's link over 10,000 turns, with the bridge on a screen reader's bus" >&2
bench/accessibility_bus.sh reader "$build/bench/hm_reader_feed" --turns 10000 >"$work/feed.txt"

echo "== the terminal through a pseudo-terminal" >&2
"$build/bench/hm_terminal_probe" "$build/app/hollowmerle-term" "$build/bench/hm_plain_curses" \
  --idle-seconds "$idle_seconds" --keys "$keys" --rss-seconds "$rss_seconds" >"$work/terminal.txt"

cat "$work/core.txt" "$work/session.txt" "$work/window.txt" "$work/scale2.txt" "$work/full.txt" "$work/terminal.txt" \
  "$work/nobus.txt" "$work/atoff.txt" "$work/reader.txt" "$work/feed.txt" \
  >"$work/figures.txt"
fig() {
  local value
  value=$(sed -n "s/^$1=//p" "$work/figures.txt" | head -n1)
  [ -n "$value" ] || { echo "no figure $1" >&2; exit 1; }
  echo "$value"
}
# calc EXPRESSION: evaluates an awk expression of the numbers given as a=... b=...
calc() {
  local expression=$1
  shift
  local args=()
  for v in "$@"; do args+=(-v "$v"); done
  awk "${args[@]}" "BEGIN { v = $expression; if (v == int(v)) printf \"%d\", v; else printf \"%.3g\", v }"
}
ok() { awk "BEGIN { exit !($1) }" && echo yes || echo NO; }

ff=$(calc 'a/1000' a="$(fig full_frame_us)")
ffr=$(calc 'a/1000' a="$(fig full_frame_fill_us)")
oc=$(fig one_cell_us) ocr=$(fig one_cell_fill_us)
pl=$(calc 'a/1000' a="$(fig print_10000_lines_us)")
plr=$(calc 'a/1000' a="$(fig print_10000_lines_screen_us)")
rss0=$(fig session_10000_commands_rss_before_kib) rss1=$(fig session_10000_commands_rss_after_kib)
heap0=$(fig session_10000_commands_heap_before_b) heap1=$(fig session_10000_commands_heap_after_b)
commands=$(fig session_10000_commands_commands)
wait_cpu=$(fig idle_bare_wait_cpu_pct) wait_wake=$(fig idle_bare_wait_wakeups_per_s)
poll_cpu=$(fig idle_bare_poll_cpu_pct) poll_wake=$(fig idle_bare_poll_wakeups_per_s)
km=$(fig key_game_median_ms) kp=$(fig key_game_p99_ms) kn=$(fig key_game_keys) kmiss=$(fig key_game_missed)
bm=$(fig key_bare_median_ms) bp=$(fig key_bare_p99_ms)
presents=$(fig print_window_presents_per_s) gap=$(fig print_window_shortest_ms)
damage=$(fig damage_presents_per_s) lines=$(fig print_window_lines_per_s) frame=$(fig frame_interval_ms)
batch=$(fig print_window_batch_ms)
su=$(fig startup_game_ms) sub=$(fig startup_bare_ms)
rg=$(fig rss_game_kib) rb=$(fig rss_bare_kib)
rate_limit=$(calc '1000/a' a="$frame")
ec=$(fig end_game_close_median_ms) ecx=$(fig end_game_close_max_ms)
eb=$(fig end_game_ctrl_break_median_ms) ebx=$(fig end_game_ctrl_break_max_ms)
et=$(fig end_game_sigterm_median_ms) etx=$(fig end_game_sigterm_max_ms)
ebare=$(fig end_bare_close_median_ms) ebarex=$(fig end_bare_close_max_ms)
sf=$(calc 'a/1000' a="$(fig scaled_frame_us)") sfr=$(calc 'a/1000' a="$(fig scaled_frame_lookup_us)")
sc=$(fig scaled_cell_us) scr=$(fig scaled_cell_lookup_us)

echo
echo "| figure | Hollowmerle | reference (same run) | limit | met |"
echo "|---|---|---|---|---|"
# at STATE: the screen an idle state waits at, in the table's words.
at() { case $1 in title) echo "the title" ;; prompt) echo "the prompt" ;; help) echo "a key wait (help screen)" ;; esac; }
for state in title prompt help; do
  label="idle at $(at "$state")"
  [ "$state" = prompt ] && label+=", cursor blinking"
  cpu=$(fig "idle_${state}_cpu_pct") wake=$(fig "idle_${state}_wakeups_per_s")
  term=$(fig "term_idle_stream_${state}_wakeups_per_s")
  # At a key wait (the title, the help) nothing is due but the key: the window wakes for nothing else.
  if [ "$state" = prompt ]; then limit="≤ 0.2 %, ≤ 20/s" met=$(ok "$cpu <= 0.2 && $wake <= 20"); else limit="≤ 0.2 %, 0/s" met=$(ok "$cpu <= 0.2 && $wake == 0"); fi
  echo "| $label, ${idle_seconds} s | ${cpu} % CPU, ${wake} wakeups/s | the terminal: ${term}/s; SDL_WaitEvent: ${wait_cpu} %, ${wait_wake}/s; polling loop: ${poll_cpu} %, ${poll_wake}/s | ${limit} | ${met} |"
done
echo "| key to screen (XTEST to XDamage), ${kn} keys | median ${km} ms, p99 ${kp} ms (${kmiss} missed) | bare SDL echo: median ${bm} ms, p99 ${bp} ms | median ≤ 2 ms, p99 ≤ 5 ms | $(ok "$km <= 2 && $kp <= 5 && $kmiss == 0") |"
echo "| full 80x25 frame into 640x400x32 (median) | ${ff} ms | plain fill of the buffer: ${ffr} ms | ≤ 0.1 ms | $(ok "$ff <= 0.1") |"
echo "| one-cell change (median) | ${oc} µs | plain fill of one cell: ${ocr} µs | ≤ 10 µs | $(ok "$oc <= 10") |"
echo "| 10,000 scrolling lines, no window (median) | ${pl} ms | into a bare Screen: ${plr} ms | ≤ 20 ms | $(ok "$pl <= 20") |"
echo "| presents while printing fast in the window | ${presents}/s (XDamage: ${damage}/s), shortest gap ${gap} ms; 10,000 lines in ${batch} ms | one per line uncoalesced: ${lines}/s | ≤ ${rate_limit}/s, gap ≥ ${frame} ms | $(ok "$presents <= $rate_limit && $damage <= $rate_limit && $gap >= $frame") |"
echo "| start-up, exec to first frame with content (median) | ${su} ms | bare SDL: ${sub} ms | ≤ 1.2 × bare = $(calc '1.2*a' a="$sub") ms | $(ok "$su <= 1.2 * $sub") |"
echo "| end of a run at the prompt, told to exit (median, slowest of ${startup_runs}) | window closed ${ec} ms (${ecx}), Ctrl+Break ${eb} ms (${ebx}), SIGTERM ${et} ms (${etx}) | bare SDL, window closed: ${ebare} ms (${ebarex}) | every run ≤ 200 ms | $(ok "$ecx <= 200 && $ebx <= 200 && $etx <= 200") |"
echo "| resident memory at the title | ${rg} KiB | bare SDL: ${rb} KiB | ≤ 1.2 × bare = $(calc 'int(1.2*a)' a="$rb") KiB | $(ok "$rg <= 1.2 * $rb") |"
echo "| memory over ${commands} commands, headless | VmRSS ${rss0} → ${rss1} KiB, heap in use ${heap0} → ${heap1} B | before the session | flat: VmRSS + ≤ 64 KiB, heap + ≤ 4 KiB | $(ok "$rss1 - $rss0 <= 64 && $heap1 - $heap0 <= 4096") |"
for state in title prompt help; do
  label="terminal idle at $(at "$state")"
  sb=$(fig "term_idle_stream_${state}_bytes") sw=$(fig "term_idle_stream_${state}_wakeups_per_s")
  fb=$(fig "term_idle_screen_${state}_bytes") fw=$(fig "term_idle_screen_${state}_wakeups_per_s")
  echo "| $label, ${idle_seconds} s | stream: ${sb} B, ${sw} wakeups/s; --screen: ${fb} B, ${fw}/s | cat blocked in read(): $(fig term_idle_cat_bytes) B, $(fig term_idle_cat_wakeups_per_s)/s | 0 B, 0/s | $(ok "$sb == 0 && $sw == 0 && $fb == 0 && $fw == 0") |"
done
pm=$(fig term_key_plain_median_ms) pp=$(fig term_key_plain_p99_ms)
for mode in stream screen; do
  m=$(fig "term_key_${mode}_median_ms") p=$(fig "term_key_${mode}_p99_ms") miss=$(fig "term_key_${mode}_missed")
  [ "$mode" = stream ] && label="stream" || label="--screen"
  echo "| terminal key to first echoed byte through a pty, ${label}, ${keys} keys | median ${m} ms, p99 ${p} ms (${miss} missed) | plain ncursesw echo: median ${pm} ms, p99 ${pp} ms | median ≤ 0.5 ms, p99 ≤ 1 ms | $(ok "$m <= 0.5 && $p <= 1 && $miss == 0") |"
done
kb=$(fig term_key_screen_bytes_per_key) kpb=$(fig term_key_plain_bytes_per_key)
echo "| bytes per echoed key (a letter, then Backspace), --screen | ${kb} B | plain ncursesw echo: ${kpb} B | ≤ the plain program | $(ok "$kb <= $kpb") |"
tb=$(fig term_turn_stream_bytes) tt=$(fig term_turn_text_bytes)
echo "| a whole turn in the stream (N at the cave mouth) | ${tb} B | the text the game printed, with line endings: ${tt} B | ≤ its text | $(ok "$tb <= $tt") |"
for input in yes zero; do
  case $input in
    yes) label='`yes N | hollowmerle-term`' ;;
    zero) label='`hollowmerle-term </dev/zero`' ;;
  esac
  r0=$(fig "term_rss_${input}_first_kib") rmax=$(fig "term_rss_${input}_max_kib") r1=$(fig "term_rss_${input}_last_kib")
  echo "| resident memory over ${rss_seconds} s of ${label} | VmRSS ${r0} → ${r1} KiB, at most ${rmax} KiB | at its first look: ${r0} KiB | < 10 MiB, flat: + ≤ 256 KiB | $(ok "$rmax < 10240 && $rmax - $r0 <= 256") |"
done
hm=$(fig term_handlers_median_ms) hx=$(fig term_handlers_max_ms)
echo "| terminal, start of the process to its signal handlers (median, slowest of 20) | ${hm} ms (${hx}) | | every run ≤ 50 ms | $(ok "$hx <= 50") |"
es=$(fig term_escape_split_one_key) et=$(fig term_escape_split_trials)
echo "| Escape, then the rest of its sequence 50 ms later in a read of its own (Escape waits 100 ms) | one key in ${es} of ${et} | | every time | $(ok "$es == $et") |"

# scaled MODE [SIZE]: the window of a scaled run (s2, fs), in the table's words; SIZE follows --scale 2.
scaled() { case $1 in s2) echo "--scale 2${2:-}" ;; fs) echo "full screen at 3840x2160" ;; esac; }
for mode in s2 fs; do
  where=$(scaled "$mode" " (1280x800)")
  for state in title prompt; do
    cpu=$(fig "${mode}_idle_${state}_cpu_pct") wake=$(fig "${mode}_idle_${state}_wakeups_per_s")
    echo "| idle at the $state, $where, ${idle_seconds} s | ${cpu} % CPU, ${wake} wakeups/s | at 1x: $(fig "idle_${state}_cpu_pct") %, $(fig "idle_${state}_wakeups_per_s")/s | ≤ 0.2 %, ≤ 20/s | $(ok "$cpu <= 0.2 && $wake <= 20") |"
  done
done
fkm=$(fig fs_key_game_median_ms) fkp=$(fig fs_key_game_p99_ms) fkn=$(fig fs_key_game_keys) fkmiss=$(fig fs_key_game_missed)
echo "| key to screen, full screen at 3840x2160 (XTEST to XDamage), ${fkn} keys | median ${fkm} ms, p99 ${fkp} ms (${fkmiss} missed) | the 640x400 window: median ${km} ms, p99 ${kp} ms | median ≤ 2 ms, p99 ≤ 5 ms | $(ok "$fkm <= 2 && $fkp <= 5 && $fkmiss == 0") |"
echo "| full frame drawn and scaled to 5x, 3200x2000 (median) | ${sf} ms | per-pixel lookup: ${sfr} ms | ≤ 2 ms | $(ok "$sf <= 2") |"
echo "| one-cell change at 5x (median) | ${sc} µs | per-pixel lookup: ${scr} µs | ≤ 2 µs | $(ok "$sc <= 2") |"
for mode in s2 fs; do
  where=$(scaled "$mode")
  p=$(fig "${mode}_print_window_presents_per_s") d=$(fig "${mode}_damage_presents_per_s") g=$(fig "${mode}_print_window_shortest_ms")
  echo "| presents while printing fast, $where | ${p}/s (XDamage: ${d}/s), shortest gap ${g} ms | at 1x: ${presents}/s | ≤ ${rate_limit}/s, gap ≥ ${frame} ms | $(ok "$p <= $rate_limit && $d <= $rate_limit && $g >= $frame") |"
done

# The window as a screen reader's desktop has it: no session bus, an accessibility bus that says
# no assistive technology is on (nothing of the bridge is loaded), and a screen reader on.
bus_cases="nobus atoff reader"
bus_label() { case $1 in nobus) echo "no bus" ;; atoff) echo "bus, off" ;; reader) echo "screen reader on" ;; esac; }
row=""
for c in $bus_cases; do row+="$(bus_label "$c"): $(fig "${c}_startup_game_ms") ms (bare $(fig "${c}_startup_bare_ms") ms); "; done
met=$(ok "$(fig nobus_startup_game_ms) <= 1.2 * $(fig nobus_startup_bare_ms) && $(fig atoff_startup_game_ms) <= 1.2 * $(fig atoff_startup_bare_ms)")
echo "| start-up with the accessibility bus, exec to first frame (median) | ${row%; } | bare SDL in each | no bus and off: ≤ 1.2 × bare | ${met} |"
row=""
for c in $bus_cases; do row+="$(bus_label "$c"): $(fig "${c}_rss_game_kib") KiB (bare $(fig "${c}_rss_bare_kib") KiB); "; done
met=$(ok "$(fig nobus_rss_game_kib) <= 1.2 * $(fig nobus_rss_bare_kib) && $(fig atoff_rss_game_kib) <= 1.2 * $(fig atoff_rss_bare_kib)")
echo "| resident memory at the title with the accessibility bus | ${row%; } | bare SDL in each | no bus and off: ≤ 1.2 × bare | ${met} |"
for state in title prompt; do
  row="" cond="1"
  for c in $bus_cases; do
    cpu=$(fig "${c}_idle_${state}_cpu_pct") wake=$(fig "${c}_idle_${state}_wakeups_per_s")
    row+="$(bus_label "$c"): ${cpu} %, ${wake}/s; "
    if [ "$state" = title ]; then cond+=" && $cpu <= 0.2 && $wake == 0"; else cond+=" && $cpu <= 0.2 && $wake <= 20"; fi
  done
  [ "$state" = title ] && limit="≤ 0.2 %, 0/s (a key wait)" || limit="≤ 0.2 %, ≤ 20/s"
  echo "| idle at the $state with the accessibility bus, ${idle_seconds} s | ${row%; } | at 1x without: $(fig "idle_${state}_cpu_pct") %, $(fig "idle_${state}_wakeups_per_s")/s | ${limit} | $(ok "$cond") |"
done
row=""
for c in $bus_cases; do row+="$(bus_label "$c"): median $(fig "${c}_key_game_median_ms") ms, p99 $(fig "${c}_key_game_p99_ms") ms ($(fig "${c}_key_game_missed") missed); "; done
# With a screen reader on, each key waits for the reader's answer first, as in a GTK window.
met=$(ok "$(fig reader_key_game_median_ms) <= 2 && $(fig nobus_key_game_median_ms) <= 2 && $(fig atoff_key_game_median_ms) <= 2 && $(fig reader_key_game_missed) == 0")
echo "| key to screen with the accessibility bus (XTEST to XDamage), ${keys} keys; with a reader, its answer to each key first | ${row%; } | without: median ${km} ms, p99 ${kp} ms | median ≤ 2 ms | ${met} |"
f1=$(fig reader_turns_1000_bridge_cpu_ms) f10=$(fig reader_turns_10000_bridge_cpu_ms)
b1=$(fig reader_turns_1000_text_bytes) b10=$(fig reader_turns_10000_text_bytes)
echo "| the screen reader's bridge over 10,000 turns, per 1,000 | turns 9,001–10,000: bridge CPU ${f10} ms, text kept ${b10} bytes | its first 1,000: ${f1} ms, ${b1} bytes | CPU ≤ 1.5 × the first + 100 ms; text ≤ 600,000 bytes | $(ok "$f10 <= 1.5 * $f1 + 100 && $b10 <= 600000") |"

# The window's figures taken through the window tests' harness: a key held for 5 s against the
# bare SDL window's own repeat, bursts and switches (bench/window_figures.cpp), and the figures
# that tests of the suite record as they check the ends of a run.
echo "== the window through the window tests' harness" >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target hm_window_figures hm_real_window_tests hollowmerle hm_bare_window >&2
build/default/tests/window/hm_window_figures --gtest_output="json:$work/figures.json" >&2 ||
  echo "bench: a figure of the harness failed; it may be missing" >&2
build/default/tests/window/hm_real_window_tests \
  --gtest_filter='EveryWait/LostDisplayTest.*:Signals/EarlySignalTest.*:EarlySignalFromExecTest.*' \
  --gtest_output="json:$work/harness.json" >&2 || echo "bench: a test of the harness failed; its figures may be missing" >&2
# most PROPERTY [TEST]: the largest value the tests (those whose name holds TEST) recorded as PROPERTY.
most() {
  python3 -c 'import json,sys
values = [int(t[sys.argv[1]]) for f in sys.argv[3:] for s in json.load(open(f))["testsuites"] for t in s["testsuite"]
          if sys.argv[1] in t and sys.argv[2] in t["name"]]
print(max(values) if values else "?")' "$1" "${2:-}" "$work/figures.json" "$work/harness.json"
}
hg=$(most game_characters) hb=$(most bare_presses) he=$(most expected_characters)
echo "| a key held 5 s (delay 500 ms, then every 30 ms) | ${hg} characters | bare SDL window's own repeat: ${hb} presses | the count of its time: ${he} | $(ok "$hg == $he") |"
lost=$(calc 'a/1000' a="$(most end_us)") handlers=$(calc 'a/1000' a="$(most handlers_us)")
echo "| a lost display to the end of the run (slowest of every wait and way) | ${lost} ms | | ≤ 200 ms | $(ok "$lost <= 200") |"
echo "| exec to the signal handlers in place (slowest) | ${handlers} ms | | ≤ 50 ms | $(ok "$handlers <= 50") |"
early=$(most killed_before_handlers)
echo "| SIGTERM 0–10 ms after exec (and once SDL is loaded), 120 runs | ${early} ended by the signal before the handlers, none once SDL is loaded | the 10 sent at once | only those before the handlers | $(ok "$early <= 10") |"
for library in Classic Compat; do
  sent=$(most close_requests_sent "$library") lostc=$(most close_requests_lost "$library")
  typed=$(most letters_typed "$library") lostl=$(most letters_lost "$library")
  echo "| around Alt+Enter both ways, 0–40 ms after it, on $library SDL 1.2 | close requests lost: ${lostc} of ${sent}; letters lost: ${lostl} of ${typed} | | none | $(ok "$lostc == 0 && $lostl == 0") |"
done
for library in Classic Compat; do
  letters=$(most burst_letters "$library") loops=$(most burst_busy_loops "$library")
  gamel=$(most burst_game_lost "$library") barel=$(most burst_bare_lost "$library")
  echo "| 10 bursts of 74 letters at the prompt (xdotool type --delay 0) beside ${loops} busy loops, on $library SDL 1.2 | letters lost: ${gamel} of ${letters} | bare SDL window: ${barel} of ${letters} | none | $(ok "$gamel == 0") |"
done

echo "== the page in a headless Chromium" >&2
cmake --preset web -DHOLLOWMERLE_TESTS=ON -DHOLLOWMERLE_BENCHMARKS=ON >/dev/null
cmake --build --preset web -j "$(nproc)" >&2
python3 bench/web.py build/web --idle-seconds "$idle_seconds" --keys "$keys" --loads "$startup_runs"

#!/usr/bin/env bash
# Runs a command on a session bus of its own with the desktop's accessibility bus, as a screen
# reader's desktop has them:
#
#   bench/accessibility_bus.sh off|reader COMMAND...
#
# off: the accessibility bus is there, but says that no assistive technology is on.
# reader: it says a screen reader is on, and a client listens as one does (bench/screen_reader.py):
# to the text, the caret, the focus and every key.
set -euo pipefail
mode=$1
shift
if [ -z "${HM_ACCESSIBILITY_BUS_INNER:-}" ]; then
  # The launcher keeps the status in the user's settings; the memory backend keeps it to this run.
  GSETTINGS_BACKEND=memory HM_ACCESSIBILITY_BUS_INNER=1 exec dbus-run-session -- "$0" "$mode" "$@" 2> >(grep -v 'dbus-daemon\|SpiRegistry' >&2)
fi
here=$(cd "$(dirname "$0")" && pwd)
reader=""
if [ "$mode" = reader ]; then
  ready=$(mktemp)
  rm -f "$ready"
  /usr/bin/python3 "$here/screen_reader.py" "$ready" &
  reader=$!
  for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.1; done
  [ -e "$ready" ] || { echo "the screen reader's client did not start" >&2; exit 1; }
  rm -f "$ready"
else
  # Starts the accessibility bus, which says that nothing is on.
  for property in IsEnabled ScreenReaderEnabled; do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
      string:org.a11y.Status string:$property variant:boolean:false >/dev/null
  done
fi
status=0
"$@" || status=$?
if [ -n "$reader" ]; then
  kill "$reader"
  wait "$reader" 2>/dev/null || true  # ended by the signal
fi
exit "$status"

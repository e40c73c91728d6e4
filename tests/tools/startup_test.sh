#!/usr/bin/env bash
# Starts the real program with a file argument on a virtual display, checks
# that the same empty dialog appears, clicks "Konec" (the bottom right
# button) and expects the process to end by itself (no main loop keeps it
# alive).
# Usage (under xvfb-run): startup_test.sh path/to/heslovna
set -u
program=$1
"$program" /tmp/does-not-matter.pdf --unknown-option &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name 'Heslovna' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 $pid 2>/dev/null || { echo "FAIL: the program ended before showing its window"; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window titled Heslovna"; exit 1; }
echo "window $window is up"

count=$(xdotool search --onlyvisible --name 'Heslovna' 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || { echo "FAIL: expected one visible Heslovna window, found $count"; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 80)) $((HEIGHT - 40)) click 1
for _ in $(seq 1 50); do
  if ! kill -0 $pid 2>/dev/null; then
    wait $pid
    status=$?
    trap - EXIT
    # wxWidgets ends a process whose OnInit returned false with status -1.
    [ "$status" -eq 255 ] || { echo "FAIL: exit status $status"; exit 1; }
    echo "1 passed, 0 failed"
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: the process did not end after its dialog was closed"
exit 1

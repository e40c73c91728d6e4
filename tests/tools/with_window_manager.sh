#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (Openbox)
# managing its windows, as on a desktop: focus, stacking and placement are
# then the window manager's.
#   with_window_manager.sh COMMAND [ARGUMENT...]      (under xvfb-run)
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "FAIL: the window manager did not start"; kill $wm; exit 1; }
sleep 0.3 # let it finish starting up
"$@"
status=$?
kill $wm
wait $wm 2>/dev/null
exit $status

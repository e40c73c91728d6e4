#!/usr/bin/env bash
# Starts the Windows program under Wine on a virtual display, checks that
# its window "Heslovna" appears, optionally saves a screenshot of it, clicks
# "Konec" (the bottom button of the right column) and expects the process
# to end by itself.
#   gui_test.sh WINE_RUN PROGRAM.exe [SCREENSHOT.png]     (under xvfb-run)
# With HESLOVNA_DPI=144 the Wine prefix is set to 144 DPI first, and the
# window must then be well over 1.3 times as large as at 96 DPI (the fixed
# sizes of fields and buttons grow with the text).
set -u
wine_run=$1
program=$2
screenshot=${3:-}

start_and_measure() { # sets window, pid, WIDTH, HEIGHT
  "$wine_run" "$program" &
  pid=$!
  window=""
  for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --name '^Heslovna$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { echo "FAIL: the program ended before showing its window"; exit 1; }
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAIL: no window titled Heslovna"; kill $pid; exit 1; }
  sleep 1 # let Wine finish painting
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window $window is up, ${WIDTH}x${HEIGHT}"
}

quit_with_konec() {
  # Right column: buttons 150x30 (at 96 DPI) with a 5-pixel border; "Konec" is the last.
  local scale=$1
  xdotool mousemove --window "$window" $((WIDTH - (5 + 75) * scale / 100)) $((HEIGHT - (5 + 15) * scale / 100)) click 1
  for _ in $(seq 1 100); do
    if ! kill -0 $pid 2>/dev/null; then
      wait $pid
      local status=$?
      # wxWidgets ends a process whose OnInit returned false with status -1.
      [ "$status" -eq 255 ] || { echo "FAIL: exit status $status"; exit 1; }
      return
    fi
    sleep 0.1
  done
  echo "FAIL: the process did not end after Konec"
  kill $pid
  exit 1
}

set_dpi() { # set_dpi N: the prefix's screen resolution, for the next start
  "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver -k 2>/dev/null
}

[ -n "${HESLOVNA_DPI:-}" ] && set_dpi 96
start_and_measure
if [ -n "$screenshot" ]; then
  import -window "$window" "$screenshot" && echo "screenshot: $screenshot"
fi
quit_with_konec 100
width96=$WIDTH height96=$HEIGHT

if [ "${HESLOVNA_DPI:-}" = 144 ]; then
  set_dpi 144
  start_and_measure
  # Text grows 1.5x; with FromDIP the fields and buttons grow alike (the
  # 5-pixel borders stay), so the window grows by well over 1.3x both ways
  # (without it the 30-pixel buttons keep the height near 1.2x).
  ok=$(( WIDTH * 100 >= width96 * 130 && HEIGHT * 100 >= height96 * 130 ))
  quit_with_konec 150
  [ "$ok" -eq 1 ] || { echo "FAIL: at 144 DPI ${WIDTH}x${HEIGHT}, at 96 DPI ${width96}x${height96}"; exit 1; }
fi
echo "passed"

#!/usr/bin/env bash
# Makes docs/screenshot.png: the real main window on a virtual display.
# Usage: scripts/screenshot.sh [path/to/heslovna]   (needs xvfb, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/heslovna}
if ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends imagemagick xdotool xvfb xauth
fi
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$0" & pid=$!
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name Heslovna 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 0.5
  import -window "$window" docs/screenshot.png
  kill $pid
' "$program"
echo "docs/screenshot.png written"

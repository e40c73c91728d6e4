#!/usr/bin/env bash
# Makes the README's pictures from the real program on a virtual display:
#   docs/screenshot.png           the main window
#   docs/screenshot-progress.png  the progress window of a batch, reached
#                                 as a user would: passwords typed, files
#                                 chosen in the file chooser
#   docs/screenshot-stopped.png   the batch's ending after Escape (Storno)
# Usage: scripts/screenshot.sh [path/to/heslovna]   (needs xvfb, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/heslovna}")
docs=$(pwd)/docs
if ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends imagemagick xdotool xvfb xauth
fi
inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
# Forty documents of 40 pages with incompressible images: a batch that
# runs for a few seconds.
python3 - "$inputs" <<'PY'
import sys
sys.path.insert(0, "bench")
from make_inputs import write_pdf
for i in range(1, 41):
    write_pdf(f"{sys.argv[1]}/smlouva-{i:02d}.pdf", 40, 60000, b"Smlouva %d" % i)
PY

# The file chooser opens in the current folder: the program starts in the
# inputs' folder.
cd "$inputs"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  "$0" & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  find_window() {
    for _ in $(seq 1 100); do
      w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
      [ -n "$w" ] && { echo "$w"; return 0; }
      sleep 0.1
    done
    return 1
  }
  main=$(find_window "^Heslovna$")
  sleep 0.5
  import -window "$main" "$1/screenshot.png"

  # Focus starts on Zašifrovat; the two password fields come before it.
  xdotool windowfocus --sync "$main"
  xdotool key shift+Tab shift+Tab && xdotool type --delay 20 "Tajne-123"
  xdotool key shift+Tab && xdotool type --delay 20 "Tajne-123"
  xdotool key Tab Tab Tab space
  chooser=$(find_window "Vybrat soubor")
  sleep 1
  xdotool windowfocus --sync "$chooser"
  xdotool key ctrl+a Return
  progress=$(find_window "Zpracování souborů")
  sleep 0.7
  import -window "$progress" "$1/screenshot-progress.png"

  xdotool windowfocus --sync "$progress"
  xdotool key Escape
  stopped=$(find_window "^Přerušeno$")
  sleep 0.5
  import -window "$stopped" "$1/screenshot-stopped.png"
' "$program" "$docs"
echo "docs/screenshot.png, docs/screenshot-progress.png and docs/screenshot-stopped.png written"

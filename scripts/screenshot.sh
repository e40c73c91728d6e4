#!/usr/bin/env bash
# Makes the README's pictures from the real program on a virtual display:
#   docs/screenshot.png           the main window
#   docs/screenshot-progress.png  the progress window of a batch, reached
#                                 as a user would: passwords typed, files
#                                 chosen in the file chooser
#   docs/screenshot-file-message.png  the message about a damaged file in
#                                 the batch: which file, why, go on or stop
#   docs/screenshot-summary.png   the batch's ending when not every file
#                                 was written
#   docs/screenshot-stopped.png   the same batch run again, stopped with
#                                 Escape (Storno) while the first overwrite
#                                 question is open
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
# One damaged document in the middle.
with open(f"{sys.argv[1]}/smlouva-20a.pdf", "wb") as damaged:
    damaged.write(b"%PDF-1.7\n% cut off while it was copied\n")
PY

# The file chooser opens in the documents or the home folder: the home
# folder is the inputs' folder.
cd "$inputs"
HOME="$inputs" XDG_CONFIG_HOME="$inputs/.config" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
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
  # Passwords typed as a user does (focus starts in Heslo), the files all
  # chosen in the file chooser.
  start_batch() {
    xdotool windowfocus --sync "$1"
    xdotool type --delay 20 "Tajne-123"
    xdotool key Tab && xdotool type --delay 20 "Tajne-123"
    xdotool key Tab Tab space
    chooser=$(find_window "Vybrat soubor")
    sleep 1
    xdotool windowfocus --sync "$chooser"
    xdotool key ctrl+a Return
  }
  main=$(find_window "^Heslovna$")
  sleep 0.5
  import -window "$main" "$1/screenshot.png"

  start_batch "$main"
  progress=$(find_window "Zpracování souborů")
  sleep 0.7
  import -window "$progress" "$1/screenshot-progress.png"

  message=$(find_window "^Chyba$")
  sleep 0.5
  import -window "$message" "$1/screenshot-file-message.png"
  xdotool windowfocus --sync "$message"
  xdotool key Return
  summary=$(find_window "^Dávka dokončena$")
  sleep 0.5
  import -window "$summary" "$1/screenshot-summary.png"
  xdotool windowfocus --sync "$summary"
  xdotool key Return

  # Again, every copy there already: while the first overwrite question
  # is open, Escape in the progress window (Storno), then Enter (No).
  sleep 0.5
  main=$(find_window "^Heslovna$")
  xdotool windowfocus --sync "$main"
  xdotool key space
  chooser=$(find_window "Vybrat soubor")
  sleep 1
  xdotool windowfocus --sync "$chooser"
  xdotool key ctrl+a Return
  question=$(find_window "Cílový soubor existuje")
  progress=$(find_window "Zpracování souborů")
  sleep 0.5
  xdotool windowfocus --sync "$progress"
  xdotool key Escape
  sleep 0.3
  xdotool windowfocus --sync "$question"
  xdotool key Return
  stopped=$(find_window "^Přerušeno$")
  sleep 0.5
  import -window "$stopped" "$1/screenshot-stopped.png"
' "$program" "$docs"
echo "docs/screenshot.png, -progress, -file-message, -summary and -stopped .png written"

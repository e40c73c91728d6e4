#!/usr/bin/env bash
# Installs with the NSIS installer silently under Wine, checks what it put
# where (the right-click commands and Send to included), starts the
# installed program (its window must appear and "Konec" end it), runs the
# Send-to command line with several files through the window, runs the
# installed heslovna-cli.exe, refuses to update or uninstall while the
# program runs, and uninstalls silently, leaving nothing.
#   installer_test.sh WINE_RUN SETUP.exe WORK_DIR      (under xvfb-run)
set -u
wine_run=$1
setup=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
drive_c=$HESLOVNA_WINEPREFIX/drive_c
target="$drive_c/Program Files/Heslovna"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Heslovna.lnk"
fail() { echo "FAIL: $*"; exit 1; }

"$wine_run" "$setup" /S || fail "the installer ended with status $?"
WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver --wait
for file in heslovna.exe heslovna-cli.exe uninstall.exe LICENSE.txt CTIMNE.txt cs/wxstd.mo; do
  [ -f "$target/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry Heslovna"
WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna' /v DisplayName 2>/dev/null |
  grep -q Heslovna || fail "no uninstall entry"
echo "installed into $target"

reg_query() { WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query "$@" 2>/dev/null | tr -d '\r'; }
verbs='HKLM\Software\Classes\SystemFileAssociations\.pdf\shell'
for verb in Heslovna.Zaheslovat:--encrypt Heslovna.OdstranitHeslo:--decrypt; do
  reg_query "$verbs\\${verb%%:*}\\command" /ve | grep -qF -- "heslovna.exe\" ${verb#*:} \"%1\"" ||
    fail "no right-click command ${verb%%:*}: $(reg_query "$verbs\\${verb%%:*}\\command" /ve)"
done
sendto=$(ls -d "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/SendTo | head -1)
for entry in "Zaheslovat PDF" "Odstranit heslo z PDF"; do
  [ -f "$sendto/$entry.lnk" ] || fail "no Send-to entry $entry in $sendto"
done
reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna' /v EstimatedSize |
  grep -q REG_DWORD || fail "the uninstall entry has no EstimatedSize"
reg_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\heslovna.exe' /ve | grep -qF 'heslovna.exe' ||
  fail "no App Paths entry"

"$here/gui_test.sh" "$wine_run" "$target/heslovna.exe" || fail "the installed program did not start and end"

rm -rf "$work" && mkdir -p "$work"
python3 -c "
import sys; sys.path.insert(0, '$here/../tools')
from pdf_samples import sample_pdf
open('$work/zkouška.pdf', 'wb').write(sample_pdf(2))"
echo heslo | "$wine_run" "$target/heslovna-cli.exe" encrypt --aes256 "$work/zkouška.pdf" || fail "installed heslovna-cli.exe failed"
qpdf --check --password=heslo "$work/zkouška_enc.pdf" >/dev/null || fail "installed heslovna-cli.exe wrote a bad file"

# The window started as Send to starts it, with several files: the
# password twice and Enter, then "Hotovo".
wait_window() { # wait_window TITLE: its id, or nothing after 60 s
  for _ in $(seq 1 600); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}
press_konec() { # press_konec WINDOW PID
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - 80)) $((HEIGHT - 20)) click 1
  for _ in $(seq 1 100); do kill -0 "$2" 2>/dev/null || return 0; sleep 0.1; done
  kill "$2"; return 1
}
files=()
for name in "a 1" "zpráva č. 2" c; do
  python3 -c "
import sys; sys.path.insert(0, '$here/../tools')
from pdf_samples import sample_pdf
open('$work/$name.pdf', 'wb').write(sample_pdf(2))"
  files+=("$work/$name.pdf")
done
"$wine_run" "$target/heslovna.exe" --encrypt "${files[@]}" &
pid=$!
window=$(wait_window Heslovna)
[ -n "$window" ] || fail "the window did not open for the files"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) 5  # the pointer's window gets the keys
xdotool type --delay 50 "heslo z Explorer"; xdotool key Tab; xdotool type --delay 50 "heslo z Explorer"; xdotool key Return
done_box=$(wait_window Hotovo)
[ -n "$done_box" ] || { press_konec "$window" $pid; fail "no Hotovo after Enter"; }
xdotool key Return
sleep 1
press_konec "$window" $pid || fail "the window did not close"
for file in "${files[@]}"; do
  qpdf --check --password="heslo z Explorer" "${file%.pdf}_enc.pdf" >/dev/null || fail "not protected: ${file%.pdf}_enc.pdf"
done
echo "the Send-to command line protected ${#files[@]} files in one batch"

# The right-click command as Explorer runs it for several selected files:
# its registered command line once per file. One window takes them all.
command=$(reg_query "$verbs\\Heslovna.OdstranitHeslo\\command" /ve)
[[ $command == *'heslovna.exe" --decrypt "%1"'* ]] || fail "unexpected command line: $command"
pids=()
for file in "${files[@]}"; do
  "$wine_run" "$target/heslovna.exe" --decrypt "${file%.pdf}_enc.pdf" &
  pids+=($!)
  sleep 0.2
done
window=$(wait_window Heslovna)
[ -n "$window" ] || fail "no window for the right-click command"
sleep 3 # the starts that joined have ended by now
windows=$(xdotool search --onlyvisible --name '^Heslovna$' | wc -l)
running=0
for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running=$((running + 1)); done
[ "$windows" -eq 1 ] && [ "$running" -eq 1 ] || fail "$windows windows and $running starts for ${#files[@]} files"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH / 2)) 5
xdotool type --delay 50 "heslo z Explorer"; xdotool key Tab; xdotool type --delay 50 "heslo z Explorer"; xdotool key Return
done_box=$(wait_window Hotovo)
[ -n "$done_box" ] || fail "no Hotovo after Enter"
xdotool key Return
sleep 1
for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && { press_konec "$window" "$pid" || fail "the window did not close"; }; done
for file in "${files[@]}"; do
  [ "$(pdftotext -q "${file%.pdf}_enc_dec.pdf" -)" = "$(pdftotext -q "$file" -)" ] || fail "not the document: ${file%.pdf}_enc_dec.pdf"
  qpdf --show-encryption "${file%.pdf}_enc_dec.pdf" | grep -q "File is not encrypted" || fail "still encrypted: ${file%.pdf}_enc_dec.pdf"
done
echo "the right-click command, started once per file, removed the password from ${#files[@]} files in one batch"

# An update or an uninstallation while the program runs changes nothing
# and says so with its exit status.
"$wine_run" "$target/heslovna.exe" &
pid=$!
window=$(wait_window Heslovna)
[ -n "$window" ] || fail "the installed program did not start"
before=$(sha256sum < "$target/heslovna.exe")
"$wine_run" "$setup" /S && { press_konec "$window" $pid; fail "a silent update over a running Heslovna reported success"; }
# _?= runs the uninstaller in place, so that its exit status is its own;
# NSIS reads it only unquoted, which cmd passes on as written.
(cd "$target" && WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine cmd /c 'uninstall.exe /S _?=C:\Program Files\Heslovna') &&
  { press_konec "$window" $pid; fail "a silent uninstallation of a running Heslovna reported success"; }
[ "$(sha256sum < "$target/heslovna.exe")" = "$before" ] || fail "the running program's file changed"
[ -f "$target/uninstall.exe" ] && [ -f "$shortcut" ] || fail "a refused run removed files"
press_konec "$window" $pid || fail "the program did not close"
# The same while heslovna-cli.exe runs (waiting for its password).
mkfifo "$work/password"
"$wine_run" "$target/heslovna-cli.exe" encrypt "$work/zkouška.pdf" < "$work/password" &
exec 3> "$work/password"
sleep 5
"$wine_run" "$setup" /S && fail "a silent update over a running heslovna-cli.exe reported success"
[ "$(sha256sum < "$target/heslovna.exe")" = "$before" ] || fail "the program's file changed while heslovna-cli.exe ran"
exec 3>&- # an empty password: it ends, refusing it
wait $! 2>/dev/null
rm "$work/password"
echo "refused to update or uninstall while running"

"$wine_run" "$target/uninstall.exe" /S
for _ in $(seq 1 100); do
  [ -e "$target/heslovna.exe" ] || [ -e "$shortcut" ] || break
  sleep 0.2
done
WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver --wait
[ ! -e "$target/heslovna.exe" ] && [ ! -e "$shortcut" ] || fail "the uninstaller left the program or its shortcut"
[ ! -e "$target/cs" ] || fail "the uninstaller left the toolkit's catalogue"
for verb in Heslovna.Zaheslovat Heslovna.OdstranitHeslo; do
  WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query "$verbs\\$verb" >/dev/null 2>&1 &&
    fail "the uninstaller left the right-click command $verb"
done
[ ! -e "$sendto/Zaheslovat PDF.lnk" ] && [ ! -e "$sendto/Odstranit heslo z PDF.lnk" ] ||
  fail "the uninstaller left the Send-to entries"
for key in 'HKLM\Software\Heslovna' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna' \
           'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\heslovna.exe'; do
  WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query "$key" >/dev/null 2>&1 && fail "the uninstaller left $key"
done
echo "uninstalled for all users, nothing left"

# For the current user only: its own Programs folder, its own registry.
"$wine_run" "$setup" /S /CurrentUser || fail "the per-user installer ended with status $?"
WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver --wait
user_target=$(ls -d "$drive_c"/users/*/AppData/Local/Programs/Heslovna 2>/dev/null | head -1)
[ -n "$user_target" ] && [ -f "$user_target/heslovna.exe" ] || fail "not installed into the user's Programs folder"
[ ! -e "$target" ] || fail "the per-user installation wrote into Program Files"
user_verbs='HKCU\Software\Classes\SystemFileAssociations\.pdf\shell'
reg_query "$user_verbs\\Heslovna.Zaheslovat\\command" /ve | grep -qF 'heslovna.exe" --encrypt "%1"' ||
  fail "no per-user right-click command"
reg_query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna' /v UninstallString |
  grep -q CurrentUser || fail "no per-user uninstall entry"
WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query \
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna' >/dev/null 2>&1 &&
  fail "the per-user installation wrote a machine-wide uninstall entry"
"$wine_run" "$user_target/uninstall.exe" /S
for _ in $(seq 1 100); do [ -e "$user_target/heslovna.exe" ] || break; sleep 0.2; done
WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver --wait
[ ! -e "$user_target" ] || fail "the per-user uninstaller left $(ls "$user_target")"
for key in "$user_verbs\\Heslovna.Zaheslovat" 'HKCU\Software\Heslovna' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna'; do
  WINEDEBUG=-all WINEPREFIX=$HESLOVNA_WINEPREFIX wine reg query "$key" >/dev/null 2>&1 &&
    fail "the per-user uninstaller left $key"
done
[ ! -e "$sendto/Zaheslovat PDF.lnk" ] || fail "the per-user uninstaller left the Send-to entries"
echo "installed and uninstalled for the current user, nothing left"
echo "passed"

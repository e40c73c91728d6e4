#!/usr/bin/env bash
# Installs with the NSIS installer silently under Wine, checks what it put
# where, starts the installed program (its window must appear and "Konec"
# end it), runs the installed heslovna-cli.exe, and uninstalls silently.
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

"$here/gui_test.sh" "$wine_run" "$target/heslovna.exe" || fail "the installed program did not start and end"

rm -rf "$work" && mkdir -p "$work"
python3 -c "
import sys; sys.path.insert(0, '$here/../tools')
from pdf_samples import sample_pdf
open('$work/zkouška.pdf', 'wb').write(sample_pdf(2))"
echo heslo | "$wine_run" "$target/heslovna-cli.exe" encrypt --aes256 "$work/zkouška.pdf" || fail "installed heslovna-cli.exe failed"
qpdf --check --password=heslo "$work/zkouška_enc.pdf" >/dev/null || fail "installed heslovna-cli.exe wrote a bad file"

"$wine_run" "$target/uninstall.exe" /S
for _ in $(seq 1 100); do
  [ -e "$target/heslovna.exe" ] || [ -e "$shortcut" ] || break
  sleep 0.2
done
WINEPREFIX=$HESLOVNA_WINEPREFIX wineserver --wait
[ ! -e "$target/heslovna.exe" ] && [ ! -e "$shortcut" ] || fail "the uninstaller left the program or its shortcut"
[ ! -e "$target/cs" ] || fail "the uninstaller left the toolkit's catalogue"
echo "passed"

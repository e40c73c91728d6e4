#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows tests need it:
# a private Wine prefix (HESLOVNA_WINEPREFIX), no Wine debug output, the
# Czech locale (ANSI code page 1250, as on a Czech Windows), and every
# absolute Linux path among the arguments turned into its Z: drive form.
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
export WINEPREFIX=${HESLOVNA_WINEPREFIX:?set HESLOVNA_WINEPREFIX}
export WINEDEBUG=-all
# No Mono/Gecko download prompts in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8

if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1
  wineserver --wait
fi

arguments=()
for argument in "$@"; do
  first=${argument#/}
  first=/${first%%/*}
  if [[ $argument == /*/* && -d $first ]]; then
    argument="Z:${argument//\//\\}"
  fi
  arguments+=("$argument")
done
exec wine "${arguments[@]}"

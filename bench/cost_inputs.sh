#!/usr/bin/env bash
# Crafted inputs that cost a careless reader time or memory
# (tests/tools/cost_inputs.py), each protected by heslovna-cli and by qpdf
# under GNU time: wall time, peak memory and the outcome. A second
# heslovna-cli (an older build) may be given for a before/after table.
# Usage: bench/cost_inputs.sh HESLOVNA_CLI [OLDER_HESLOVNA_CLI] [timeout seconds, default 300]
set -uo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "$1")
older=${2:+$(realpath "$2")}
limit=${3:-300}
work=${BENCH_WORK:-$PWD/build-bench/cost}
mkdir -p "$work"
printf 'heslo' > "$work/password.txt"

# measure COMMAND...: prints "seconds | MB | outcome"
measure() {
  local status
  timeout "$limit" /usr/bin/time -f "%e %M" -o "$work/time.out" "$@" < "$work/password.txt" > "$work/out.log" 2>&1
  status=$?
  if [ "$status" -eq 124 ]; then
    echo "> $limit | – | stopped"
    return
  fi
  read -r seconds kilobytes < <(tail -1 "$work/time.out")
  local outcome=written
  [ "$status" -eq 3 ] && outcome="written, warnings" # qpdf
  [ "$status" -ne 0 ] && [ "$status" -ne 3 ] && outcome="refused ($status)"
  echo "$seconds | $((kilobytes / 1024)) | $outcome"
}

header="| input | size kB | heslovna s | MB | outcome | qpdf s | MB | outcome |"
[ -n "$older" ] && header="| input | size kB | before s | MB | outcome | heslovna s | MB | outcome | qpdf s | MB | outcome |"
echo "$header"
echo "$header" | sed 's/[^|]*|/---|/g; s/^---//'
for kind in cut encrypt-refs many-refs unclosed bomb; do
  input="$work/$kind.pdf"
  [ -f "$input" ] || python3 tests/tools/cost_inputs.py "$kind" "$input"
  row="| $kind | $(( $(stat -c %s "$input") / 1024 ))"
  [ -n "$older" ] && row="$row | $(measure "$older" encrypt --force "$input")"
  row="$row | $(measure "$cli" encrypt --force "$input")"
  row="$row | $(measure qpdf --encrypt heslo heslo 128 --use-aes=y -- "$input" "$work/$kind.qpdf.pdf")"
  echo "$row |"
done

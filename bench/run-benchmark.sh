#!/usr/bin/env bash
# Times heslovna-cli against qpdf and mutool on the same inputs, alternating
# the tools, median of N runs (default 3) of wall time and peak memory
# (GNU time). Prints a table with the ratios ours/peer: the 96 MB file, the
# 100-file batch with 1, 2 and all cores (-j; the peers one after another,
# and through xargs -P with all cores), a 1 000-file batch (peers through
# xargs -P), and once a 400 MB file; then
# the real documents (Debian's TeX Live documentation, installed if missing):
# source3.pdf (about 126 000 objects) on one core and a batch of
# REAL_COUNT documents (default 300) on REAL_CPUS (default 0-1; the peers
# through xargs -P as many), once each, with peak memory and copy sizes.
# Usage: bench/run-benchmark.sh [runs] [--real-only]
set -euo pipefail
cd "$(dirname "$0")/.."; repo=$PWD
runs=3; real_only=0
for argument in "$@"; do
  case $argument in
    --real-only) real_only=1 ;;
    *) runs=$argument ;;
  esac
done
missing=()
for p in time qpdf mupdf-tools python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh --run-only
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHESLOVNA_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target heslovna-cli >/dev/null
cli=$PWD/build-bench/heslovna-cli

work=${BENCH_WORK:-$PWD/build-bench/work}
if [ ! -f "$work/large.pdf" ]; then
  echo "Making the inputs in $work ..."
  python3 bench/make_inputs.py "$work"
fi
huge=$work/huge
if [ ! -f "$huge/large.pdf" ]; then
  echo "Making the 400 MB input in $huge ..."
  python3 bench/make_inputs.py "$huge" --large-pages 8000 --small-count 0
fi
if [ "$real_only" -eq 1 ]; then
  exec bench/run-real-documents.sh "$cli" "$work/real"
fi
cd "$work"
printf 'heslo' > password.txt
large_mb=$(( $(stat -c %s large.pdf) / 1048576 ))

# measure NAME COMMAND...: appends "seconds kilobytes" to NAME.times
measure() {
  local name=$1; shift
  # What the previous tool left for the disk to write is written first, out
  # of the timing: our fsync would otherwise wait for the peer's data too.
  sync
  /usr/bin/time -f "%e %M" -o time.out "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
  cat time.out >> "$name.times"
}
rm -f ./*.times

# A protected copy for the removal runs, made once by each tool's own peer-neutral input: ours.
"$cli" encrypt --aes256 --force large.pdf < password.txt
cp large_enc.pdf protected.pdf

small=(small/doc-???.pdf)
# A thousand small files: the hundred, ten times over.
mkdir -p thousand
for ((copy = 0; copy < 10; copy++)); do
  for f in "${small[@]}"; do
    name=${f#small/}
    [ -f "thousand/${copy}${name}" ] || cp "$f" "thousand/${copy}${name}"
  done
done
thousand=(thousand/?doc-???.pdf)
cores=$(nproc)
mkdir -p out-qpdf out-mutool
# parallel NAME DIR PEER-COMMAND: the peer on every PDF of DIR (not our
# copies), through xargs -P with as many processes as there are cores.
parallel() {
  measure "$1" sh -c "cd '$2' && ls | grep -v '_enc.pdf\$' | xargs -P $cores -I{} sh -c '$3'"
}
for ((i = 1; i <= runs; i++)); do
  measure enc_ours sh -c "'$cli' encrypt --aes256 --force large.pdf < password.txt"
  measure enc_qpdf qpdf --encrypt heslo heslo 256 -- large.pdf large_qpdf.pdf
  measure enc_mutool mutool clean -E aes-256 -U heslo -O heslo large.pdf large_mutool.pdf
  measure dec_ours sh -c "'$cli' decrypt --force protected.pdf < password.txt"
  measure dec_qpdf qpdf --decrypt --password=heslo protected.pdf protected_qpdf.pdf
  measure dec_mutool mutool clean -p heslo protected.pdf protected_mutool.pdf
  measure batch_ours sh -c "'$cli' encrypt --aes256 --force ${small[*]} < password.txt"
  measure batch1_ours sh -c "'$cli' encrypt -j 1 --aes256 --force ${small[*]} < password.txt"
  measure batch2_ours sh -c "'$cli' encrypt -j 2 --aes256 --force ${small[*]} < password.txt"
  measure batch_qpdf sh -c "for f in ${small[*]}; do qpdf --encrypt heslo heslo 256 -- \$f out-qpdf/\${f#small/}; done"
  measure batch_mutool sh -c "for f in ${small[*]}; do mutool clean -E aes-256 -U heslo -O heslo \$f out-mutool/\${f#small/}; done"
  parallel batchp_qpdf small "qpdf --encrypt heslo heslo 256 -- {} ../out-qpdf/{}"
  parallel batchp_mutool small "mutool clean -E aes-256 -U heslo -O heslo {} ../out-mutool/{}"
  measure thousand_ours sh -c "'$cli' encrypt --aes256 --force ${thousand[*]} < password.txt"
  parallel thousand_qpdf thousand "qpdf --encrypt heslo heslo 256 -- {} ../out-qpdf/{}"
  parallel thousand_mutool thousand "mutool clean -E aes-256 -U heslo -O heslo {} ../out-mutool/{}"
done

# The 400 MB file once per tool: its memory is the point.
cp password.txt "$huge/password.txt"
(
  cd "$huge"
  rm -f ./*.times
  measure huge_enc_ours sh -c "'$cli' encrypt --aes256 --force large.pdf < password.txt"
  measure huge_enc_qpdf qpdf --encrypt heslo heslo 256 -- large.pdf large_qpdf.pdf
  measure huge_enc_mutool mutool clean -E aes-256 -U heslo -O heslo large.pdf large_mutool.pdf
  cp large_enc.pdf protected.pdf
  measure huge_dec_ours sh -c "'$cli' decrypt --force protected.pdf < password.txt"
  measure huge_dec_qpdf qpdf --decrypt --password=heslo protected.pdf protected_qpdf.pdf
  measure huge_dec_mutool mutool clean -p heslo protected.pdf protected_mutool.pdf
  mv ./*.times "$work/"
  rm -f large_enc.pdf large_qpdf.pdf large_mutool.pdf protected*.pdf
)

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
seconds() { cut -d' ' -f1 "$1.times" | median; }
megabytes() { cut -d' ' -f2 "$1.times" | median | awk '{printf "%.1f", $1/1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }

printf '\nInput: large.pdf %s MB, %s small files; median of %s runs\n\n' "$large_mb" "${#small[@]}" "$runs"
printf '| task | ours s | qpdf s | mutool s | ours/qpdf | ours/mutool | ours MB | qpdf MB | mutool MB |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
row() { # row LABEL OURS PEER-TASK
  o=$(seconds "$2"); q=$(seconds "$3_qpdf"); m=$(seconds "$3_mutool")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$o" "$q" "$m" "$(ratio "$o" "$q")" \
    "$(ratio "$o" "$m")" "$(megabytes "$2")" "$(megabytes "$3_qpdf")" "$(megabytes "$3_mutool")"
}
row "protect the large file" enc_ours enc
row "remove its protection" dec_ours dec
row "100 small files, all $(nproc) cores (peers one after another)" batch_ours batch
row "100 small files, -j 1" batch1_ours batch
row "100 small files, -j 2" batch2_ours batch
row "100 small files, all $(nproc) cores (peers: xargs -P $(nproc))" batch_ours batchp
row "1 000 small files, all $(nproc) cores (peers: xargs -P $(nproc))" thousand_ours thousand
row "protect 400 MB (one run)" huge_enc_ours huge_enc
row "remove its protection (one run)" huge_dec_ours huge_dec
printf '\nMemory goal: 32 MiB (33.6 MB) whatever the size of the input\n'
cd "$repo"
bench/run-real-documents.sh "$cli" "$work/real"

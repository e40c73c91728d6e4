#!/usr/bin/env bash
# The real-document half of bench/run-benchmark.sh: heslovna-cli against
# qpdf and mutool on the PDF documentation Debian's TeX Live packages ship.
# One run of each task, the tools alternating, on the same cores (taskset):
#   - source3.pdf (7.3 MB, about 126 000 objects, nearly all in object
#     streams) protected with AES-256 and unprotected (from qpdf's copy), on
#     REAL_CPU_ONE (default 0);
#   - REAL_COUNT documents (default 300, at most 25 MB each) protected and
#     unprotected (from qpdf's copies) in one batch on REAL_CPUS (default
#     0-1): ours with -j as many cores, the peers through xargs -P as many;
#   - wall time, peak memory (GNU time's maximum resident set, MiB) and the
#     copies' size against their originals (median and total).
# Usage: bench/run-real-documents.sh HESLOVNA_CLI WORKDIR
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "$1")
work=$2
count=${REAL_COUNT:-300}
cpus=${REAL_CPUS:-0-1}
one=${REAL_CPU_ONE:-0}
jobs=$(taskset -c "$cpus" nproc)

if [ ! -f /usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends texlive-latex-base-doc texlive-latex-recommended-doc \
    texlive-metapost-doc texlive-humanities-doc texlive-science-doc texlive-fonts-recommended-doc >/dev/null
fi
if [ ! -f "$work/in/doc-000.pdf" ] || [ "$(find "$work/in" -name 'doc-???.pdf' | wc -l)" -ne "$count" ]; then
  rm -rf "$work"
  python3 "$bench/real_documents.py" gather "$work" "$count" 25
fi
cd "$work"
printf 'heslo' > password.txt
rm -rf q m qdec mdec prot && mkdir -p q m qdec mdec prot
rm -f ./*.times in/*_enc.pdf
docs=(in/doc-???.pdf)

# measure NAME CPUS COMMAND...: appends "seconds kilobytes" to NAME.times;
# a tool's refusal of some files is counted in the sizes, not here.
measure() {
  local name=$1 cpus=$2; shift 2
  sync
  /usr/bin/time -f "%e %M" -o time.out taskset -c "$cpus" "$@" >/dev/null 2>&1 || true
  tail -n 1 time.out >> "$name.times"
}
# each PEER-COMMAND {} OUT: the peer on every document through xargs -P
each() {
  local command=$1
  printf '%s\n' "${docs[@]##*/}" | (cd "$2" && xargs -P "$jobs" -I{} sh -c "$command" 2>/dev/null) || true
}

s3=source3.pdf
measure s3_enc_ours "$one" sh -c "'$cli' encrypt --aes256 --force $s3 < password.txt"
measure s3_enc_qpdf "$one" qpdf --encrypt heslo heslo 256 -- $s3 q/$s3
measure s3_enc_mutool "$one" mutool clean -E aes-256 -U heslo -O heslo $s3 m/$s3
cp q/$s3 prot/$s3
measure s3_dec_ours "$one" sh -c "'$cli' decrypt --force prot/$s3 < password.txt"
measure s3_dec_qpdf "$one" qpdf --decrypt --password=heslo prot/$s3 qdec/$s3
measure s3_dec_mutool "$one" mutool clean -p heslo prot/$s3 mdec/$s3

measure batch_enc_ours "$cpus" sh -c "'$cli' encrypt -j $jobs --aes256 --force ${docs[*]} < password.txt"
measure batch_enc_qpdf "$cpus" bash -c "$(declare -f each); docs=(${docs[*]}); jobs=$jobs; each 'qpdf --encrypt heslo heslo 256 -- ../in/{} {}; [ \$? -ne 2 ]' q"
measure batch_enc_mutool "$cpus" bash -c "$(declare -f each); docs=(${docs[*]}); jobs=$jobs; each 'mutool clean -E aes-256 -U heslo -O heslo ../in/{} {}' m"
cp q/doc-???.pdf prot/
measure batch_dec_ours "$cpus" sh -c "'$cli' decrypt -j $jobs --force prot/doc-???.pdf < password.txt"
measure batch_dec_qpdf "$cpus" bash -c "$(declare -f each); docs=(${docs[*]}); jobs=$jobs; each 'qpdf --decrypt --password=heslo ../prot/{} {}' qdec"
measure batch_dec_mutool "$cpus" bash -c "$(declare -f each); docs=(${docs[*]}); jobs=$jobs; each 'mutool clean -p heslo ../prot/{} {}' mdec"

size() { stat -c %s "$1" | awk -v o="$(stat -c %s $s3)" '{printf "%.2f", $1/o}'; }
field() { cut -d' ' -f"$2" "$1.times"; }
mb() { field "$1" 2 | awk '{printf "%.0f", $1/1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a/b}'; }
row() { # row LABEL TASK
  local o q m; o=$(field "$2_ours" 1); q=$(field "$2_qpdf" 1); m=$(field "$2_mutool" 1)
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$1" "$o" "$q" "$m" "$(ratio "$o" "$q")" \
    "$(ratio "$o" "$m")" "$(mb "$2_ours")" "$(mb "$2_qpdf")" "$(mb "$2_mutool")"
}
printf '\nReal documents: source3.pdf (%s bytes) on core %s; %s documents (%s MB) on cores %s, -j / xargs -P %s; one run\n\n' \
  "$(stat -c %s $s3)" "$one" "${#docs[@]}" "$(du -cm "${docs[@]}" | tail -1 | cut -f1)" "$cpus" "$jobs"
printf '| task | ours s | qpdf s | mutool s | ours/qpdf | ours/mutool | ours MB | qpdf MB | mutool MB |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
row "protect source3.pdf" s3_enc
row "remove its protection (qpdf's copy)" s3_dec
row "protect ${#docs[@]} documents" batch_enc
row "remove their protection (qpdf's copies)" batch_dec
printf '\n| copies / original | ours | qpdf | mutool |\n|---|---|---|---|\n'
printf '| source3.pdf protected | %s | %s | %s |\n' "$(size source3_enc.pdf)" "$(size q/$s3)" "$(size m/$s3)"
printf '| source3.pdf unprotected | %s | %s | %s |\n' "$(size prot/source3_dec.pdf)" "$(size qdec/$s3)" "$(size mdec/$s3)"
sizes() { python3 "$bench/real_documents.py" sizes in "$1" "$2" | awk '{printf "%s (%s copies, %s MB of %s)", $2, $1, $3, $4}'; }
printf '| documents protected, median | %s | %s | %s |\n' "$(sizes in _enc)" "$(sizes q '')" "$(sizes m '')"
printf '| documents unprotected, median | %s | %s | %s |\n' "$(sizes prot _dec)" "$(sizes qdec '')" "$(sizes mdec '')"

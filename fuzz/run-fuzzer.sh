#!/usr/bin/env bash
# Fuzzes for a bounded time (default 300 seconds per target) on every core.
# Usage: fuzz/run-fuzzer.sh [seconds] [target...]
#   targets: protect_and_remove_fuzzer (both per-file routines whole) and
#   one per reading layer: xref_chain_fuzzer, reconstruction_fuzzer,
#   value_syntax_fuzzer, preflight_fuzzer, content_check_fuzzer,
#   decryption_fuzzer; all of them in turn when none is named.
#   HESLOVNA_FUZZ_JOBS: parallel fuzzing processes (default: every core).
# Each input may take 256 MB, as the program promises; crashing, leaking,
# hanging or memory-hungry inputs are kept in fuzz/regressions/, which the
# test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
all_targets=(protect_and_remove_fuzzer xref_chain_fuzzer reconstruction_fuzzer value_syntax_fuzzer preflight_fuzzer
             content_check_fuzzer decryption_fuzzer)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
jobs=${HESLOVNA_FUZZ_JOBS:-$(nproc)}
if ! command -v clang++ >/dev/null || ! [ -d /usr/lib/llvm-14/lib/clang ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
scripts/install-deps.sh --run-only
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHESLOVNA_FUZZ=ON -DHESLOVNA_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${HESLOVNA_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

# Seeds: the test files, the regressions, crafted costly inputs and (if
# present) small sample PDFs.
seeds=build-fuzz/seeds
mkdir -p "$seeds"
cp tests/data/*.pdf "$seeds"/
cp fuzz/regressions/* "$seeds"/ 2>/dev/null || true
# The small crafted inputs that once cost minutes or gigabytes.
for kind in layered bomb; do
  python3 tests/tools/cost_inputs.py "$kind" "$seeds/cost-$kind.pdf"
done
# Inputs crafted to mislead a reader: cut downloads, stray encryption
# dictionaries, shadow objects, filter-chain bombs and the like.
for kind in $(python3 -c 'import sys; sys.path.insert(0, "tests/tools"); import crafted_inputs; print(" ".join(crafted_inputs.KINDS))'); do
  [ -e "$seeds/crafted-$kind.pdf" ] && continue
  made=$(mktemp -d)
  python3 tests/tools/crafted_inputs.py "$kind" "$made" && cp "$made/crafted.pdf" "$seeds/crafted-$kind.pdf"
  rm -rf "$made"
done
if [ -d ../shared/corpus ]; then
  find ../shared/corpus -name '*.pdf' -size -64k -exec cp {} "$seeds"/ \;
fi

# A small quarantine and short allocation stacks, so that AddressSanitizer's
# own holdings stay well inside the 256 MB each input may take: it keeps
# every distinct allocation stack for good, and the recursive readers make
# a new one at every nesting pattern, which over a long job grew the
# process past the limit on inputs that take 60 MB on their own.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=16:malloc_context_size=10
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== $target: $seconds s on $jobs processes"
  # Fork mode keeps going after a finding, so one does not end the run;
  # the keywords and names the readers look for steer the mutations.
  ./build-fuzz/"$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=256 -malloc_limit_mb=256 \
    -max_len=131072 -dict=fuzz/pdf.dict -report_slow_units=60 -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="fuzz/regressions/$target-" "$corpus" "$seeds" || true
done

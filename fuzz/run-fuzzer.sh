#!/usr/bin/env bash
# Fuzzes both per-file routines for a bounded time (default 300 seconds).
# Usage: fuzz/run-fuzzer.sh [seconds]
# Crashing, leaking or hanging inputs are kept in fuzz/regressions/, which
# the test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
if ! command -v clang++ >/dev/null || ! [ -d /usr/lib/llvm-14/lib/clang ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi
scripts/install-deps.sh --run-only
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHESLOVNA_FUZZ=ON -DHESLOVNA_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target protect_and_remove_fuzzer

# Seeds: the test files, the regressions, crafted costly inputs and (if
# present) small sample PDFs.
seeds=build-fuzz/seeds
mkdir -p "$seeds" build-fuzz/corpus
cp tests/data/*.pdf "$seeds"/
cp fuzz/regressions/* "$seeds"/ 2>/dev/null || true
# The small crafted inputs that once cost minutes or gigabytes.
for kind in layered bomb; do
  python3 tests/tools/cost_inputs.py "$kind" "$seeds/cost-$kind.pdf"
done
# Inputs crafted to mislead a reader: cut downloads, stray encryption
# dictionaries, shadow objects and the like.
for kind in $(python3 -c 'import sys; sys.path.insert(0, "tests/tools"); import crafted_inputs; print(" ".join(crafted_inputs.KINDS))'); do
  made=$(mktemp -d)
  python3 tests/tools/crafted_inputs.py "$kind" "$made" && cp "$made/crafted.pdf" "$seeds/crafted-$kind.pdf"
  rm -rf "$made"
done
if [ -d ../shared/corpus ]; then
  find ../shared/corpus -name '*.pdf' -size -64k -exec cp {} "$seeds"/ \;
fi

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
# Fork mode keeps going after a crash, so one finding does not end the run.
./build-fuzz/protect_and_remove_fuzzer -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -max_len=131072 -report_slow_units=60 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix=fuzz/regressions/ build-fuzz/corpus "$seeds"

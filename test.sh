#!/usr/bin/env bash
# Sets up, builds and runs every test (GUI tests headless under Xvfb).
#   ./test.sh              the normal build
#   ./test.sh --sanitize   the same tests built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer (slower), then the
#                          batch tests built with ThreadSanitizer
#   ./test.sh --windows    the Windows build (scripts/build-windows.sh),
#                          its programs run under Wine headless
# Further arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
build=build-test
options=()
threads=false
if [ "${1:-}" = "--windows" ]; then
  shift
  scripts/build-windows.sh
  cd build-windows
  exec ctest --output-on-failure --timeout 900 "$@"
fi
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build=build-sanitize
  options+=(-DHESLOVNA_SANITIZE=ON)
  threads=true
fi
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHESLOVNA_WERROR=ON -DHESLOVNA_BUILD_TESTS=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure --timeout 900 "$@")
if $threads; then
  # A batch's workers: the runner, the routines side by side and
  # heslovna-cli with several workers, in a tree of their own and with a
  # PoDoFo built with ThreadSanitizer too (once, into a cache).
  podofo=$(scripts/build-podofo-tsan.sh)
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHESLOVNA_WERROR=ON -DHESLOVNA_BUILD_TESTS=ON \
        -DHESLOVNA_SANITIZE_THREAD=ON -DHESLOVNA_PODOFO_PREFIX="$podofo"
  cmake --build build-tsan -j"$(nproc)" --target pdf_tests cli_tests heslovna-cli
  cd build-tsan
  ctest --output-on-failure --timeout 900 -R _tsan
fi

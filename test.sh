#!/usr/bin/env bash
# Sets up, builds and runs every test (GUI tests headless under Xvfb).
#   ./test.sh              the normal build
#   ./test.sh --sanitize   the same tests built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer (slower)
#   ./test.sh --windows    the Windows build (scripts/build-windows.sh),
#                          its programs run under Wine headless
# Further arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
build=build-test
options=()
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
fi
scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHESLOVNA_WERROR=ON -DHESLOVNA_BUILD_TESTS=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure --timeout 900 "$@"

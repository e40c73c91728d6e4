#!/usr/bin/env bash
# Sets up, builds and runs every test (GUI tests headless under Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHESLOVNA_WERROR=ON -DHESLOVNA_BUILD_TESTS=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure --timeout 600 "$@"

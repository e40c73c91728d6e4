#!/usr/bin/env bash
# Sets up, builds and starts Heslovna.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --run-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHESLOVNA_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/heslovna

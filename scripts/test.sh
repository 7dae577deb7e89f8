#!/bin/sh
# Installs what is missing, builds a preset (release unless named: debug, asan,
# tsan, fuzz, clang-v3) and runs the whole test suite through ctest.
set -eu
preset="${1:-release}"
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"

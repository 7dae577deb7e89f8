#!/bin/sh
# Installs what is missing, builds a preset (release unless named: debug, asan,
# tsan, fuzz, clang-v3) and runs its test suite through ctest. The presets
# built by clang 19 need the ci set, the others the test set.
set -eu
preset="${1:-release}"
cd "$(dirname "$0")/.."
case "$preset" in
  fuzz | clang-v3) ./scripts/install-deps.sh ci ;;
  *) ./scripts/install-deps.sh test ;;
esac
# The preset sets every VEXA_BUILD_* option, so a cache that
# scripts/run-checks.sh configured without the tests gets them back here.
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# One test more than there are CPUs: several process tests spend much of their
# time waiting, on a time limit or for a run to end.
ctest --preset "$preset" -j "$(($(nproc) + 1))"

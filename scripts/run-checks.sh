#!/bin/sh
# Installs what is missing for vexa-tests alone (the build set), builds it in
# the release preset and runs it with every check. Arguments go to vexa-tests
# (a check's name selects it alone).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
# Tests and benchmarks off, so the configure step needs nothing beyond the
# build set. The preset sets both options on every configure, so the next
# `cmake --preset release` (scripts/test.sh) turns them on again.
cmake --preset release -DVEXA_BUILD_TESTS=OFF -DVEXA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build --preset release --target vexa-tests
exec ./build/release/bin/vexa-tests "$@"

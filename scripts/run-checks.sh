#!/bin/sh
# Installs what is missing, builds the release preset and runs vexa-tests with
# every check. Arguments go to vexa-tests (a check's name selects it alone).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vexa-tests
exec ./build/release/bin/vexa-tests "$@"

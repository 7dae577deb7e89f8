#!/bin/sh
# Formatting (clang-format 19) and static analysis (clang-tidy 19) of our code.
# Needs the release build's compile_commands.json: run scripts/test.sh first.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh ci
git ls-files '*.cpp' '*.hpp' | xargs clang-format-19 --dry-run --Werror
# The fuzz targets are compiled by clang in their own preset, not in release;
# external/ is other projects' code, compiled by us but not written here.
# The unit tests' compile commands name GCC's precompiled Catch2 header, which
# clang cannot read: it reads the header itself instead, without a warning.
git ls-files '*.cpp' | grep -v -e '^fuzz/' -e '^external/' |
  xargs -P "$(nproc)" -n 4 clang-tidy-19 -p build/release --quiet --extra-arg=-Wno-ignored-gch

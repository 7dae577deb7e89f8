#!/bin/sh
# Formatting (clang-format 19) and static analysis (clang-tidy 19) of our code.
# Needs the release build's compile_commands.json: run scripts/test.sh first.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh ci
git ls-files '*.cpp' '*.hpp' | xargs clang-format-19 --dry-run --Werror
# The fuzz targets are compiled by clang in their own preset, not in release;
# external/ is other projects' code, compiled by us but not written here.
# clang-tidy reads each file with only its own includes: the build's compile
# commands add the shared precompiled headers, which would hide a missing one.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - build/release/compile_commands.json "$commands/compile_commands.json" <<'EOF_PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S+cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"))
EOF_PY
git ls-files '*.cpp' | grep -v -e '^fuzz/' -e '^external/' |
  xargs -P "$(nproc)" -n 4 clang-tidy-19 -p "$commands" --quiet

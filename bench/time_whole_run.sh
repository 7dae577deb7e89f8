#!/bin/sh
# Times a whole run of vexa-tests against the floor program (same shared
# libraries, empty body), side by side in one hyperfine session, and prints
# both medians and their ratio. Target: vexa-tests at most 1.5 times the floor.
# Then where the difference goes: the harness's start-up and each check, cold
# (whole processes) and warm (in-process benchmarks).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vexa-tests vexa_floor vexa_benchmarks

bin=build/release/bin
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort; }
if [ "$(needed $bin/vexa-tests)" != "$(needed $bin/vexa_floor)" ]; then
  echo "vexa-tests and the floor load different libraries:" >&2
  needed $bin/vexa-tests >&2; echo "--" >&2; needed $bin/vexa_floor >&2
  exit 1
fi

results="build/release/whole-run.csv"
hyperfine --warmup 10 --runs "${RUNS:-100}" -N --export-csv "$results" \
  --command-name vexa-tests "$bin/vexa-tests" \
  --command-name floor "$bin/vexa_floor"

# The medians are the figure to report; the minimums show the quiet-machine
# cost, as noise from other tenants lengthens the longer run more.
awk -F, '
  $1 == "vexa-tests" { tests = $4; tests_min = $7 }
  $1 == "floor" { floor = $4; floor_min = $7 }
  END {
    printf "median vexa-tests %.2f ms, floor %.2f ms, ratio %.2f (target <= 1.50)\n",
           tests * 1000, floor * 1000, tests / floor
    printf "minimum vexa-tests %.2f ms, floor %.2f ms, ratio %.2f\n",
           tests_min * 1000, floor_min * 1000, tests_min / floor_min
  }' "$results"

# Where the difference goes, cold: the harness's start-up alone (a listing),
# then each check alone, each as a whole process beside the floor again.
# The checks come from the executable's own listing, so the breakdown follows
# its registration table.
breakdown="build/release/whole-run-breakdown.csv"
set -- --command-name floor "$bin/vexa_floor" \
  --command-name start-up "$bin/vexa-tests --list-tests"
for check in $("$bin/vexa-tests" --list-test-names-only); do
  set -- "$@" --command-name "$check" "$bin/vexa-tests $check"
done
hyperfine --warmup 10 --runs "${RUNS:-100}" -N --export-csv "$breakdown" --style none "$@" \
  >/dev/null
awk -F, '
  NR == 1 { next }
  $1 == "floor" { floor = $4; floor_min = $7; next }
  $1 == "start-up" {
    start = $4; start_min = $7
    printf "cold, over the floor:    median %+.2f ms, minimum %+.2f ms: start-up\n",
           (start - floor) * 1000, (start_min - floor_min) * 1000
    next
  }
  { printf "cold, over the start-up: median %+.2f ms, minimum %+.2f ms: %s\n",
           ($4 - start) * 1000, ($7 - start_min) * 1000, $1 }' "$breakdown"

# And warm: each check run whole, repeatedly, in one process.
"$bin/vexa_benchmarks" --benchmark_filter=Check --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep median

#!/bin/sh
# Times whole runs of vexa-tests against the floor program (linked the same way,
# loading the same libraries, empty body) and against the same three checks in
# a plain GoogleTest program, a plain Catch2 program and a bare main (linked the
# same way too), and breaks the difference down: the harness's start-up alone
# (a listing), each check alone, and the whole run with the checks one after
# another (-j 1) and at the same time (the default). The commands take turns in
# rounds inside one session, so a change in the machine's load falls on all of
# them alike. Prints minimum and median of every command over all rounds, and
# the ratios against their targets.
#
# ROUNDS and RUNS set the rounds and the runs of each command in a round;
# BUILD_DIR times another release build than the preset's, configured alike.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if [ -n "${BUILD_DIR:-}" ]; then
  build="$BUILD_DIR"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  build=build/release
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target vexa-tests vexa_floor vexa_benchmarks \
  vexa_baseline_gtest vexa_baseline_catch2 vexa_baseline_bare

bin="$build/bin"
# The dynamic loader is mapped into every process; vexa-tests merely names it,
# for the unwinder of the linked-in libgcc.
needed() {
  readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | sort
}
if [ "$(needed $bin/vexa-tests)" != "$(needed $bin/vexa_floor)" ]; then
  echo "vexa-tests and the floor load different libraries:" >&2
  needed $bin/vexa-tests >&2; echo "--" >&2; needed $bin/vexa_floor >&2
  exit 1
fi

rounds="${ROUNDS:-10}"
runs="${RUNS:-25}"
set -- --command-name floor "$bin/vexa_floor" \
  --command-name start-up "$bin/vexa-tests --list-test-names-only"
# The checks come from the executable's own listing, so the breakdown follows
# its registration table.
for check in $("$bin/vexa-tests" --list-test-names-only); do
  set -- "$@" --command-name "$check" "$bin/vexa-tests $check"
done
set -- "$@" --command-name "whole, -j 1" "$bin/vexa-tests -j 1" \
  --command-name whole "$bin/vexa-tests" \
  --command-name "GoogleTest baseline" "$bin/vexa_baseline_gtest" \
  --command-name "Catch2 baseline" "$bin/vexa_baseline_catch2" \
  --command-name "bare main" "$bin/vexa_baseline_bare"

out="$build/whole-run"
rm -rf "$out" && mkdir -p "$out"
round=1
while [ "$round" -le "$rounds" ]; do
  if ! hyperfine -N --warmup 3 --runs "$runs" --style none \
    --export-json "$out/round-$round.json" "$@" >"$out/round-$round.log" 2>&1; then
    cat "$out/round-$round.log" >&2
    exit 1
  fi
  round=$((round + 1))
done

# Every run of every round, per command: minimum and median in milliseconds.
jq -s -r '
  [.[].results[]] | group_by(.command)
  | map({name: .[0].command, times: ([.[].times[]] | sort)})
  | map(. + {min: (.times[0] * 1000), median: (.times[(.times | length) / 2 | floor] * 1000),
             runs: (.times | length)})
  | (map({key: .name, value: .}) | from_entries) as $by
  | ($by["floor"]) as $floor | ($by["start-up"]) as $start | ($by["whole"]) as $whole
  | ([$by["GoogleTest baseline"], $by["Catch2 baseline"]] | min_by(.median)) as $plain
  | ($by["bare main"]) as $bare
  | def ratios($over; $median_target; $minimum_target):
      "median ratio \($whole.median / $over.median * 100 | round / 100) (target <= \($median_target)), "
      + "minimum ratio \($whole.min / $over.min * 100 | round / 100)"
      + (if $minimum_target then " (target <= \($minimum_target))" else "" end);
    (map(select(.name != "floor")) | .[]
     | "\(.name): median \(.median * 100 | round / 100) ms, minimum \(.min * 100 | round / 100) ms"
       + " (\(.runs) runs)"),
    "floor: median \($floor.median * 100 | round / 100) ms, minimum \($floor.min * 100 | round / 100) ms",
    "whole run over the floor: \(ratios($floor; "1.70"; "1.60"))",
    "whole run over the faster plain harness program (\($plain.name)): \(ratios($plain; "1.00"; null))",
    "whole run over the bare main: \(ratios($bare; "1.10"; null))",
    "start-up over the floor: median ratio \($start.median / $floor.median * 100 | round / 100) (target <= 1.15), minimum ratio \($start.min / $floor.min * 100 | round / 100)"
' "$out"/round-*.json

# And warm: each check run whole, repeatedly, in one process.
"$bin/vexa_benchmarks" --benchmark_filter=Check --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep median

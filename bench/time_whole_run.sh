#!/bin/sh
# Times whole runs of vexa-tests against the floor program (linked the same way,
# loading the same libraries, empty body), and breaks the difference down:
# the harness's start-up alone (a listing), each check alone, and the whole run
# with the checks one after another (-j 1) and at the same time (the default).
# The commands take turns in rounds inside one session, so a change in the
# machine's load falls on all of them alike. Prints minimum and median of every
# command over all rounds, and the ratios against their targets.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vexa-tests vexa_floor vexa_benchmarks

bin=build/release/bin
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
  --command-name whole "$bin/vexa-tests"

out=build/release/whole-run
rm -rf "$out" && mkdir -p "$out"
round=1
while [ "$round" -le "$rounds" ]; do
  hyperfine -N --warmup 3 --runs "$runs" --style none --export-json "$out/round-$round.json" \
    "$@" >/dev/null 2>&1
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
  | (map(select(.name != "floor")) | .[]
     | "\(.name): median \(.median * 100 | round / 100) ms, minimum \(.min * 100 | round / 100) ms"
       + " (\(.runs) runs)"),
    "floor: median \($floor.median * 100 | round / 100) ms, minimum \($floor.min * 100 | round / 100) ms",
    "whole run over the floor: median ratio \($whole.median / $floor.median * 100 | round / 100) (target <= 1.70), minimum ratio \($whole.min / $floor.min * 100 | round / 100) (target <= 1.60)",
    "start-up over the floor: median ratio \($start.median / $floor.median * 100 | round / 100) (target <= 1.20)"
' "$out"/round-*.json

# And warm: each check run whole, repeatedly, in one process.
"$bin/vexa_benchmarks" --benchmark_filter=Check --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep median

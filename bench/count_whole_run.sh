#!/bin/sh
# Counts what whole runs of vexa-tests cost, in numbers the machine's load
# cannot change, beside the floor program (linked the same way, loading the
# same libraries, empty body, ending with _Exit as vexa-tests does), the floor
# forking a worker that ends at once (the least any run in a worker costs), the
# same three checks in a bare main, a plain GoogleTest and a plain Catch2
# program, the fair isolated peer (the bare main started once per check, one
# after another, which is what the same isolation costs without a harness),
# and the least any isolation of the three checks costs: the bare main forking
# once and running them in its child, beside the same bare main without the
# fork, both ending with _exit as vexa-tests does:
#
# - page faults, from `perf stat -e page-faults -r N`, which counts the workers
#   too (perf stat follows forks);
# - instructions, from callgrind, every process's total summed: callgrind dumps
#   its counts just before each fork, so a worker starts counting from nothing
#   instead of carrying a copy of the harness's start-up;
# - for scale, the wall-clock median of every command over rounds in which
#   the commands take turns, as bench/time_whole_run.sh times them;
# - and the two pairs the goals compare, run after run (bench/pair_time.py):
#   the default run against --in-process, and the bare main forking once
#   against the same without the fork.
#
# Prints one row per command, then the ratios against their goals: the
# default run's page faults over --in-process's beside the least isolation's
# (the forking bare main's over its peer's), its instructions above the floor
# over the bare main's, its median over --in-process's (pair by pair, then the
# median of those) beside the least isolation's, and its median over the fair
# isolated peer's.
#
# FAULT_RUNS sets perf stat's repeats (20), ROUNDS and RUNS the wall-clock
# rounds and runs of each command in a round (5 x 10), PAIR_ROUNDS the rounds
# of each pair (300), SOAK the soak factor of the soak row (20); CALLGRIND=0
# skips the instructions, WALL=0 the wall clock and the pairs. BUILD_DIR counts
# another release build than the preset's, configured alike.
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
cmake --build "$build" --target vexa-tests vexa_floor \
  vexa_baseline_gtest vexa_baseline_catch2 vexa_baseline_bare >/dev/null

fault_runs="${FAULT_RUNS:-20}"
rounds="${ROUNDS:-5}"
runs="${RUNS:-10}"
soak="${SOAK:-20}"
bin="$build/bin"
out="$build/count-run"
rm -rf "$out" && mkdir -p "$out"

# name|command, one a line, in the order of the table.
commands="floor|$bin/vexa_floor
floor with an idle worker|$bin/vexa_floor --idle-worker
start-up (--list-test-names-only)|$bin/vexa-tests --list-test-names-only
bare main|$bin/vexa_baseline_bare
bare main, ending with _exit|$bin/vexa_baseline_bare --exit-at-once
bare main forking once|$bin/vexa_baseline_bare --forked
fair isolated peer|$bin/vexa_baseline_bare --isolated
GoogleTest|$bin/vexa_baseline_gtest
Catch2|$bin/vexa_baseline_catch2
vexa-tests|$bin/vexa-tests
vexa-tests -j 1|$bin/vexa-tests -j 1
vexa-tests -j 2|$bin/vexa-tests -j 2
vexa-tests --in-process|$bin/vexa-tests --in-process
vexa-tests --soak $soak -j 1|$bin/vexa-tests --soak $soak -j 1"

# Every command must pass before it is counted: a failing run costs otherwise.
echo "$commands" | while IFS='|' read -r name command; do
  # shellcheck disable=SC2086 # the command is meant to split into words
  if ! $command >/dev/null 2>"$out/check.err"; then
    echo "'$name' fails:" >&2
    cat "$out/check.err" >&2
    exit 1
  fi
done

# Page faults: mean over the repeats, every process of the run counted.
echo "$commands" | while IFS='|' read -r name command; do
  # shellcheck disable=SC2086
  perf stat -x, -e page-faults -r "$fault_runs" -o "$out/perf.csv" $command >/dev/null 2>&1
  faults=$(awk -F, '$3 == "page-faults" { print $1 }' "$out/perf.csv")
  printf '%s\t%s\n' "$name" "$faults"
done >"$out/faults.tsv"

# Instructions: callgrind counts the same on every run, so one run each.
if [ "${CALLGRIND:-1}" != 0 ]; then
  echo "$commands" | while IFS='|' read -r name command; do
    rm -rf "$out/callgrind" && mkdir "$out/callgrind"
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --trace-children=yes --dump-before='*fork' \
      --callgrind-out-file="$out/callgrind/out.%p" $command >/dev/null 2>"$out/callgrind.log"
    total=$(cat "$out"/callgrind/out.* | awk '/^totals:/ { sum += $2 } END { print sum }')
    printf '%s\t%s\n' "$name" "$total"
  done >"$out/instructions.tsv"
else
  : >"$out/instructions.tsv"
fi

# Wall clock: the commands take turns in every round.
if [ "${WALL:-1}" != 0 ]; then
  set --
  while IFS='|' read -r name command; do
    set -- "$@" --command-name "$name" "$command"
  done <<EOF
$commands
EOF
  round=1
  while [ "$round" -le "$rounds" ]; do
    if ! hyperfine -N --warmup 2 --runs "$runs" --style none \
      --export-json "$out/round-$round.json" "$@" >"$out/round-$round.log" 2>&1; then
      cat "$out/round-$round.log" >&2
      exit 1
    fi
    round=$((round + 1))
  done
  jq -s -r '
    def median: sort | .[(length / 2 | floor)];
    ([.[].results[]] | group_by(.command)
     | map("\(.[0].command)\t\([.[].times[]] | median * 1000)")[]),
    # The default run over --in-process, round by round.
    (map(.results | map({key: .command, value: (.times | median)}) | from_entries
         | .["vexa-tests"] / .["vexa-tests --in-process"]) | median
     | "pair ratio\t\(.)")
  ' "$out"/round-*.json >"$out/wall.tsv"
else
  : >"$out/wall.tsv"
fi

# The pairs, run after run: each line of pairs.tsv is a name and its median
# ratio.
pair_rounds="${PAIR_ROUNDS:-300}"
: >"$out/pairs.tsv"
if [ "${WALL:-1}" != 0 ] && [ "$pair_rounds" != 0 ]; then
  pair() {
    bench/pair_time.py --rounds "$pair_rounds" "$2" "$3" >"$out/pair.log"
    sed 's/^/  /' "$out/pair.log"
    printf '%s\t%s\n' "$1" "$(sed -n 's/^A\/B, round by round: median \([0-9.]*\).*/\1/p' "$out/pair.log")" \
      >>"$out/pairs.tsv"
  }
  echo "pairs, $pair_rounds rounds each:"
  pair default "$bin/vexa-tests" "$bin/vexa-tests --in-process"
  pair least "$bin/vexa_baseline_bare --forked" "$bin/vexa_baseline_bare --exit-at-once"
fi

echo "$commands" | awk -F'|' -v faults="$out/faults.tsv" -v instructions="$out/instructions.tsv" \
  -v wall="$out/wall.tsv" -v pairs="$out/pairs.tsv" -v fault_runs="$fault_runs" -v rounds="$rounds" \
  -v runs="$runs" -v pair_rounds="$pair_rounds" '
  BEGIN {
    FS = "\t"
    while ((getline line < faults) > 0) { split(line, f, "\t"); pf[f[1]] = f[2] }
    while ((getline line < instructions) > 0) { split(line, f, "\t"); ins[f[1]] = f[2] }
    while ((getline line < wall) > 0) { split(line, f, "\t"); ms[f[1]] = f[2] }
    while ((getline line < pairs) > 0) { split(line, f, "\t"); paired[f[1]] = f[2] }
    FS = "|"
  }
  { names[++n] = $1 }
  END {
    floor_ins = ("floor" in ins) ? ins["floor"] : 0
    printf "%-32s %12s %22s %12s\n", "command", "page faults", "instructions over floor", "wall median"
    for (i = 1; i <= n; i++) {
      name = names[i]
      i_text = name in ins ? sprintf("%.2f M", (ins[name] - floor_ins) / 1e6) : "-"
      w_text = name in ms ? sprintf("%.2f ms", ms[name]) : "-"
      printf "%-32s %12.0f %22s %12s\n", name, pf[name], i_text, w_text
    }
    printf "(page faults: mean of %d runs, workers counted; instructions: callgrind, every process;", fault_runs
    printf " wall: median of %d rounds x %d runs, commands taking turns)\n", rounds, runs
    printf "page faults, default over --in-process: %.3f (goal <= 1.30); the least isolation costs, the bare main forking once over the same without the fork: %.3f\n", \
      pf["vexa-tests"] / pf["vexa-tests --in-process"], \
      pf["bare main forking once"] / pf["bare main, ending with _exit"]
    printf "page faults of a worker that does nothing (the floor forking and waiting): %.0f, %.3f of --in-process\n", \
      pf["floor with an idle worker"] - pf["floor"], \
      (pf["floor with an idle worker"] - pf["floor"]) / pf["vexa-tests --in-process"]
    if ("bare main" in ins) {
      printf "instructions over the floor, default over bare main: %.3f (goal <= 1.15)\n", \
        (ins["vexa-tests"] - floor_ins) / (ins["bare main"] - floor_ins)
    }
    if ("default" in paired) {
      printf "wall, pair by pair over %d rounds: default over --in-process %.3f (goal <= 1.25); the least isolation costs %.3f\n", \
        pair_rounds, paired["default"], paired["least"]
    }
    if ("pair ratio" in ms) {
      printf "wall, default over --in-process: median of rounds %.3f, of all runs %.3f (goal <= 1.25)\n", \
        ms["pair ratio"], ms["vexa-tests"] / ms["vexa-tests --in-process"]
      printf "wall, default over the fair isolated peer: %.3f (goal <= 0.5)\n", \
        ms["vexa-tests"] / ms["fair isolated peer"]
      printf "wall, default over bare main %.2f, over GoogleTest %.2f, over the floor %.2f\n", \
        ms["vexa-tests"] / ms["bare main"], ms["vexa-tests"] / ms["GoogleTest"], ms["vexa-tests"] / ms["floor"]
    }
  }'

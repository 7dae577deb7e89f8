#!/bin/sh
# Counts, under callgrind, the instructions each check of vexa-tests executes
# against the same cases in the unguarded baseline loops (bench/baseline_checks.cpp),
# once with the default cases and once with SOAK times them (default 20).
# Only the check's own work is counted: callgrind collects inside the check's
# case loop (`run_*_cases`) and inside the baseline function, so start-up and
# the harness are left out on both sides. Instruction counts do not depend on
# the machine's load. Prints, per check, both counts and their ratio.
#
# BUILD_DIR counts another release build than the preset's.
set -eu
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/release}"
[ -n "${BUILD_DIR:-}" ] || cmake --preset release >/dev/null
cmake --build "$build" --target vexa-tests vexa_baseline_checks_soak >/dev/null
bin="$build/bin"
soak="${SOAK:-20}"
out="$build/check-instructions"
mkdir -p "$out"

# Instructions collected in one run: callgrind's total over the toggled function.
count() {
  file="$1"; shift
  valgrind --tool=callgrind --callgrind-out-file="$file" "$@" >/dev/null 2>&1
  callgrind_annotate "$file" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

for row in "gemm run_gemm_cases blas_gemm_matches_scalar_reference" \
           "gelu run_gelu_cases gelu_reorder_preserves_logical_coordinates" \
           "binding run_binding_cases binding_values_follow_logical_slice_order"; do
  set -- $row
  name="$1"; loop="$2"; baseline="$3"
  for k in 1 "$soak"; do
    check=$(count "$out/$name-check-$k" --toggle-collect="vexa_trivial_test::*::detail::$loop(*" \
      "$bin/vexa-tests" --in-process -j 1 --soak "$k" "*$baseline")
    bare=$(count "$out/$name-bare-$k" --toggle-collect="vexa_baseline::$baseline(*" \
      "$bin/vexa_baseline_checks_soak" "$name" "$k")
    echo "$name --soak $k: check $check, bare $bare instructions; check / bare $(echo "scale=3; $check / $bare" | bc), cases per second against bare $(echo "scale=3; $bare / $check" | bc)"
  done
done

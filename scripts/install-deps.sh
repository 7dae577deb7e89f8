#!/bin/sh
# Installs, from Debian's packages, what one set of commands needs and this
# machine lacks. Each set holds the one before it:
#
#   build  vexa-tests itself, tests and benchmarks off (scripts/run-checks.sh)
#   test   the whole test suite in release, debug, asan or tsan, with the
#          baselines it builds and runs (scripts/test.sh)
#   ci     clang 19 (the fuzz and clang-v3 presets), formatting, static
#          analysis and the timing tools (.ci/run, scripts/lint.sh,
#          bench/time_whole_run.sh); the default
#
# Idempotent: a machine that has the set is left alone and apt is not touched.
set -eu

usage="usage: $0 [build|test|ci]"
if [ "$#" -gt 1 ]; then
  echo "$usage" >&2
  exit 2
fi

build_packages="
  g++
  cmake
  ninja-build
  libopenblas-dev
  libopenblas0-serial
  libpcg-cpp-dev
  libfmt-dev
  libcli11-dev
  libpugixml-dev
"
# Catch2 and GoogleTest for the unit tests and the baselines, Google Benchmark
# for the benchmark programs the release preset defines, Debian's Python with
# junitparser for the process tests, xmllint for the reports' tests, prove
# (perl) and PyYAML for the TAP report's, valgrind for the memcheck run.
test_packages="
  catch2
  libgtest-dev
  libbenchmark-dev
  python3
  python3-junitparser
  python3-yaml
  libxml2-utils
  perl
  valgrind
"
# libclang-rt-19-dev holds libFuzzer and clang's sanitizer runtimes; hyperfine,
# jq and linux-perf time whole runs and count their events; git lists the
# files lint.sh formats.
ci_packages="
  clang-19
  clang-format-19
  clang-tidy-19
  libclang-rt-19-dev
  hyperfine
  linux-perf
  jq
  git
"

case "${1:-ci}" in
  build) packages="$build_packages" ;;
  test) packages="$build_packages $test_packages" ;;
  ci) packages="$build_packages $test_packages $ci_packages" ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run this script as root to install them)" >&2
  exit 1
fi

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086 # the list is meant to split into words
apt-get install -y -q --no-install-recommends $missing

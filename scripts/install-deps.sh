#!/bin/sh
# Installs, from Debian's packages, whatever the build, the tests, the benchmarks
# and the CI extras (fuzzing, formatting, timing) need and this machine lacks.
# Idempotent: a machine that has everything is left alone and apt is not touched.
set -eu

packages="
  g++
  cmake
  ninja-build
  pkg-config
  libopenblas-dev
  libopenblas0-serial
  catch2
  libpcg-cpp-dev
  libfmt-dev
  libbenchmark-dev
  libgtest-dev
  libcli11-dev
  libpugixml-dev
  python3-junitparser
  valgrind
  clang-19
  clang-format-19
  clang-tidy-19
  libclang-rt-19-dev
  hyperfine
  linux-perf
  jq
  libxml2-utils
"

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

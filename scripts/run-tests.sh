#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: a normal build (its peer tests also
# with loopback as the only interface), a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc)

if [ "${TVX_SKIP_INSTALL:-0}" != 1 ]; then scripts/install-deps.sh; fi

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_APP=ON -DTVX_TESTS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

# The peers again where loopback is the only interface, as in a container without a
# network: a peer that looks for an address of its own finds none there. The desktop tests
# need no second look there (their X server listens on local sockets only).
if command -v ip > /dev/null && unshare --net true 2> /dev/null; then
  echo "== peer tests with loopback as the only interface"
  (cd build && unshare --net sh -c 'ip link set lo up && ctest --output-on-failure -j "$1" --timeout 300 -L peers -LE desktop' sh "$jobs")
else
  echo "== peer tests with loopback as the only interface: skipped, no network namespace can be made here"
fi

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_APP=ON -DTVX_TESTS=ON -DTVX_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== fuzz targets, briefly"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTVX_FUZZ=ON \
  -DTVX_TESTS=OFF -DTVX_BENCH=OFF -DTVX_APP=OFF
cmake --build build-fuzz -j "$jobs"
for target in $(find "$top/build-fuzz/fuzz" -maxdepth 2 -type f -executable -name 'fuzz_*' | sort); do
  name=$(basename "$target")
  corpus="$top/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  echo "-- $name"
  (cd "$(dirname "$target")" && "$target" -max_total_time="${TVX_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 "$work")
  rm -rf "$work"
done
echo "== all tests passed"

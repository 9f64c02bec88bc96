#!/bin/sh
# CPU of one second of a G.729 call and of a red call (both directions, engine included)
# against the codec floor (bcg729 encoding and decoding the same audio alone), as
# callgrind instructions. Goal: the engine adds under 15% to the floor.
# Each mode runs for SHORT and LONG seconds; the difference divided by LONG - SHORT is the
# cost of one second of call, start-up and tear-down cancelled out.
# Usage: bench/media/run_callgrind.sh [BUILD_DIR] [LONG_SECONDS]
set -eu
BUILD=${1:-build}
LONG=${2:-6}
SHORT=1
BIN="$BUILD/bench/media/bench_media_call"
[ -x "$BIN" ] || { echo "build the target bench_media_call first ($BIN)"; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

collected() {
  valgrind --tool=callgrind --callgrind-out-file="$TMP/$1.$2.out" \
    "$BIN" "$1" "$2" >"$TMP/$1.$2.log" 2>&1 || { cat "$TMP/$1.$2.log"; exit 1; }
  grep -E '^(floor|G729|red|PCMU)' "$TMP/$1.$2.log" >&2 || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$TMP/$1.$2.log"
}

# Instructions of LONG - SHORT seconds of the mode.
instructions() {
  short=$(collected "$1" "$SHORT")
  long=$(collected "$1" "$LONG")
  echo $((long - short))
}

floor=$(instructions floor)
g729=$(instructions g729)
red=$(instructions red)
awk -v f="$floor" -v g="$g729" -v r="$red" -v s="$((LONG - SHORT))" 'BEGIN {
  printf "codec floor (bcg729 alone, 2 directions): %.1f M instructions per second of call\n", f / s / 1e6
  printf "G729 call (2 directions):                 %.1f M instructions per second, engine adds %.1f%%\n", g / s / 1e6, (g - f) * 100 / f
  printf "red call (2 directions):                  %.1f M instructions per second, engine adds %.1f%%\n", r / s / 1e6, (r - f) * 100 / f
  printf "goal: engine adds under 15%%\n"
}'

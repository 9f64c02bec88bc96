#!/bin/sh
# CPU of one PCMU call of ours (two endpoints in one process, bridges clocked by the null
# device, no playout) against a baresip-to-baresip PCMU call on loopback (aufile source,
# aubridge player: no playout), both directions, as CPU seconds per second of call (user +
# system, every process of the call). Prints both and the ratio; goal: below baresip.
# Usage: bench/media/run_pcmu_vs_baresip.sh [BUILD_DIR] [SECONDS]
set -eu
BUILD=${1:-build}
SECS=${2:-10}
BIN="$BUILD/bench/media/bench_media_call"
[ -x "$BIN" ] || { echo "build the target bench_media_call first ($BIN)"; exit 1; }
command -v baresip >/dev/null || { echo "baresip is not installed"; exit 1; }
TMP=$(mktemp -d)
PIDS=""
cleanup() {
  for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT

# Ports: a random block below the ephemeral range, so that parallel runs rarely meet.
BASE=$((24000 + $(od -An -N2 -tu2 /dev/urandom) % 8000 / 10 * 10))
ALICE_PORT=$BASE
BOB_PORT=$((BASE + 2))
"$BIN" wav $((SECS + 30)) "$TMP/audio.wav"

write_config() {  # name sip_port rtp_first
  mkdir -p "$TMP/$1"
  # net_interface: its media address, also where loopback is the only interface.
  cat >"$TMP/$1/config" <<CFG
poll_method epoll
net_interface 127.0.0.1
sip_listen 127.0.0.1:$2
audio_source aufile,$TMP/audio.wav
audio_player aubridge,sink
audio_alert aubridge,sink
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module aubridge.so
module_app account.so
module_app menu.so
rtp_ports $3-$(($3 + 99))
CFG
  echo "<sip:$1@127.0.0.1:$2>;regint=0;answermode=auto;audio_codecs=pcmu" >"$TMP/$1/accounts"
}
write_config bob "$BOB_PORT" $((BASE + 100))
write_config alice "$ALICE_PORT" $((BASE + 300))

ticks() {  # utime + stime of a process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

baresip -f "$TMP/bob" -t $((SECS + 25)) >"$TMP/bob.log" 2>&1 &
BOB=$!
PIDS="$BOB"
sleep 1
baresip -f "$TMP/alice" -t $((SECS + 22)) -e "/dial sip:bob@127.0.0.1:$BOB_PORT" >"$TMP/alice.log" 2>&1 &
ALICE=$!
PIDS="$PIDS $ALICE"
# Wait until audio flows both ways (baresip's status line shows a bit rate other than 0 in
# each direction; the exact figure drifts around 64000), then measure SECS seconds.
FLOWING='audio=[1-9][0-9]*/[1-9]'
for _ in $(seq 1 200); do
  grep -Eq "$FLOWING" "$TMP/alice.log" 2>/dev/null && grep -Eq "$FLOWING" "$TMP/bob.log" 2>/dev/null && break
  sleep 0.1
done
grep -Eq "$FLOWING" "$TMP/alice.log" || { echo "baresip call did not start"; tail -c 2000 "$TMP/alice.log"; exit 1; }
sleep 1
t0=$(( $(ticks "$ALICE") + $(ticks "$BOB") ))
sleep "$SECS"
t1=$(( $(ticks "$ALICE") + $(ticks "$BOB") ))
HZ=$(getconf CLK_TCK)
baresip_cpu=$(awk -v d=$((t1 - t0)) -v hz="$HZ" -v s="$SECS" 'BEGIN { printf "%.4f", d / hz / s }')
echo "baresip <-> baresip PCMU call: $baresip_cpu CPU seconds per second of call"

ours=$("$BIN" pcmu-realtime "$SECS")
echo "$ours"
ours_cpu=$(echo "$ours" | sed -n 's/.*: \([0-9.]*\) CPU seconds.*/\1/p')
awk -v o="$ours_cpu" -v b="$baresip_cpu" 'BEGIN {
  printf "ratio ours / baresip: %.2f (goal: below 1)\n", o / b
}'

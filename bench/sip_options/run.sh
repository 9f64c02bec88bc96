#!/usr/bin/env bash
# OPTIONS throughput of our stack (tools/tvx_agent) and of baresip, side by side.
#
# Each user agent runs behind the deciphering relay (tools/sip_relay), so both paths are
# the same: sipp -> relay -> agent -> relay (deciphers ours; baresip's answers pass as they
# are) -> sipp. sipp sends OPTIONS at rising rates; a rate is sustained when every
# transaction got its 200 within 2 s and sipp kept the pace. For each rate the script
# prints the agent's CPU time per message (user + system, from /proc/<pid>/stat), and at
# the end the highest sustained rate of each agent and the ratios.
#
# sipp gets a 4 MB socket buffer so that its own receiving never limits the result; a rate
# fails when a user agent drops requests (its socket overflows) or answers too late.
#
# Usage: bench/sip_options/run.sh [BUILD_DIR]        (default: build)
# Environment: DURATION seconds per rate (5), RATES ("500 1000 1500 2000 3000 4000 6000 8000 12000
# 16000 24000 32000 48000"), KEEP=1 keeps the work folder (logs, sipp statistics, the relays' counts).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" && pwd)
duration=${DURATION:-5}
rates=${RATES:-"500 1000 1500 2000 3000 4000 6000 8000 12000 16000 24000 32000 48000"}
agent_bin=$build/tools/tvx_agent
relay_bin=$build/tools/sip_relay

for program in "$agent_bin" "$relay_bin"; do
  [ -x "$program" ] || { echo "missing $program: build the targets tvx_agent and sip_relay" >&2; exit 2; }
done
for program in sipp baresip; do
  command -v "$program" > /dev/null || { echo "missing $program" >&2; exit 2; }
done

work=$(mktemp -d /tmp/tvx-bench-options-XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  sleep 0.3
  for pid in "${pids[@]}"; do kill -9 "$pid" 2> /dev/null || true; done
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# A free UDP port on loopback (a block of count ports when count > 1).
free_port() {
  python3 - "${1:-1}" << 'PY'
import random, socket, sys
count = int(sys.argv[1])
while True:
    first = random.randint(20000, 32000 - count)
    try:
        socks = []
        for port in range(first, first + count):
            for kind in (socket.SOCK_DGRAM, socket.SOCK_STREAM):
                s = socket.socket(socket.AF_INET, kind)
                s.bind(("127.0.0.1", port))
                socks.append(s)
        print(first)
        break
    except OSError:
        pass
    finally:
        for s in socks:
            s.close()
PY
}

cpu_ticks() {  # user + system time of a process, in clock ticks
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

wait_for_text() {  # file, text, seconds
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -q "$2" "$1" 2> /dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$2' in $1" >&2
  return 1
}

start_ours() {  # port; sets ua_pid
  local port=$1
  mkdir -p "$work/ours"
  # The agent ends at the end of its input: hold its input open until this script ends.
  mkfifo "$work/ours/in"
  exec {agent_input}<> "$work/ours/in"
  (cd "$work/ours" && exec "$agent_bin" --sip-port "$port" --rtp-port "$(free_port 8)" --log-level 1 --no-audio \
     < "$work/ours/in" > "$work/ours/out.txt" 2> "$work/ours/err.txt") &
  ua_pid=$!
  pids+=("$ua_pid")
  wait_for_text "$work/ours/out.txt" READY 10
}

start_baresip() {  # port; sets ua_pid
  local port=$1 dir=$work/baresip rtp
  rtp=$(free_port 20)
  mkdir -p "$dir"
  # net_interface: its media address, also where loopback is the only interface.
  cat > "$dir/config" << CFG
poll_method epoll
net_interface 127.0.0.1
sip_listen 127.0.0.1:$port
audio_player aubridge,sink
audio_alert aubridge,sink
audio_source aubridge,source
rtp_ports $rtp-$((rtp + 19))
module_path /usr/lib/baresip/modules
module g711.so
module aubridge.so
module_app account.so
CFG
  echo "<sip:bob@127.0.0.1:$port>;regint=0;audio_codecs=pcmu" > "$dir/accounts"
  baresip -f "$dir" > "$dir/out.txt" 2>&1 &
  ua_pid=$!
  pids+=("$ua_pid")
  wait_for_text "$dir/out.txt" "baresip is ready" 10
}

start_relay() {  # ua_port sipp_port; sets relay_port
  local out=$work/relay-$1.txt
  "$relay_bin" --peer "127.0.0.1:$2" --our "127.0.0.1:$1" --log-level 0 > "$out" 2>&1 &
  pids+=("$!")
  wait_for_text "$out" LISTEN 5
  relay_port=$(awk '/^LISTEN/ { print $2 }' "$out")
}

# One run of sipp at a rate; prints "ok|fail messages cpu_ticks elapsed_ms".
run_rate() {  # ua_pid relay_port sipp_port rate
  local ua_pid=$1 relay=$2 sipp_port=$3 rate=$4 calls before after start end stats failed status
  calls=$((rate * duration))
  stats=$work/stats-$sipp_port-$rate.csv
  before=$(cpu_ticks "$ua_pid")
  start=$(date +%s%N)
  status=0
  (cd "$work" && sipp -sf "$here/options_uac.xml" "127.0.0.1:$relay" -s bob -i 127.0.0.1 -p "$sipp_port" \
     -mp "$(free_port 4)" -key relay_port "$relay" -r "$rate" -rp 1000 -m "$calls" -buff_size 4194304 -l $((rate * 3)) \
     -nostdin -timeout $((duration * 3 + 10))s -trace_stat -stf "$stats" -fd 1 > /dev/null 2>&1) || status=$?
  end=$(date +%s%N)
  after=$(cpu_ticks "$ua_pid")
  failed=$(awk -F';' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "FailedCall(C)") col = i }
                      END { print (col ? $col : -1) }' "$stats" 2> /dev/null || echo -1)
  local elapsed_ms=$(((end - start) / 1000000))
  # Kept the pace: all calls done within the run's length plus a little for the last answers.
  if [ "$status" -eq 0 ] && [ "$failed" = 0 ] && [ "$elapsed_ms" -le $((duration * 1000 * 115 / 100 + 1000)) ]; then
    echo "ok $calls $((after - before)) $elapsed_ms"
  else
    echo "fail $calls $((after - before)) $elapsed_ms failed=$failed sipp=$status"
  fi
}

ticks_per_second=$(getconf CLK_TCK)
declare -A best cpu_us
measure() {  # name start_function
  local name=$1 ua_port sipp_port rate result verdict messages ticks elapsed us
  ua_port=$(free_port)
  "$2" "$ua_port"
  sipp_port=$(free_port)
  start_relay "$ua_port" "$sipp_port"
  best[$name]=0
  # What the agent spends doing nothing (timers, the media clock) is part of every figure.
  local idle_before idle_after
  idle_before=$(cpu_ticks "$ua_pid")
  sleep 2
  idle_after=$(cpu_ticks "$ua_pid")
  printf '%-8s idle: %s s CPU per second\n' "$name" \
    "$(awk -v t=$((idle_after - idle_before)) -v hz="$ticks_per_second" 'BEGIN { printf "%.3f", t / hz / 2 }')"
  for rate in $rates; do
    result=$(run_rate "$ua_pid" "$relay_port" "$sipp_port" "$rate")
    read -r verdict messages ticks elapsed _ <<< "$result"
    us=$(awk -v t="$ticks" -v hz="$ticks_per_second" -v m="$messages" 'BEGIN { printf "%.1f", t / hz * 1e6 / m }')
    cpu_us[$name,$rate]=$us
    printf '%-8s %6d/s  %-4s  %7d messages  %6.2f s CPU  %7s us CPU per message  (%s)\n' "$name" "$rate" "$verdict" \
      "$messages" "$(awk -v t="$ticks" -v hz="$ticks_per_second" 'BEGIN { print t / hz }')" "$us" "$result"
    [ "$verdict" = ok ] || break
    best[$name]=$rate
  done
}

echo "OPTIONS through the deciphering relay, $duration s per rate, rates: $rates"
measure ours start_ours
measure baresip start_baresip

echo
echo "highest sustained rate: ours ${best[ours]}/s, baresip ${best[baresip]}/s" \
  "(ratio ours/baresip $(awk -v a="${best[ours]}" -v b="${best[baresip]}" 'BEGIN { printf "%.2f", (b ? a / b : 0) }'))"
common=$(( best[ours] < best[baresip] ? best[ours] : best[baresip] ))
if [ "$common" -gt 0 ]; then
  ours_us=${cpu_us[ours,$common]}
  baresip_us=${cpu_us[baresip,$common]}
  echo "CPU per message at $common/s: ours $ours_us us, baresip $baresip_us us" \
    "(baresip/ours $(awk -v a="$ours_us" -v b="$baresip_us" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'))"
fi

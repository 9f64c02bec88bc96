#!/usr/bin/env bash
# Installs what the build, the tests and the real SIP peers need (Debian). When everything
# is installed already it only asks dpkg, so a start needs neither the network nor the
# package index.
set -euo pipefail
packages=(
  # build, tests, benchmarks, fuzz targets
  build-essential cmake pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the libraries the softphone links, and sqlite3, which makes the delivered database
  libsqlite3-dev sqlite3 libosip2-dev libbcg729-dev portaudio19-dev libasound2-dev libjack-jackd2-dev libspeexdsp-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-liberation2 xvfb xdotool openbox trayer x11-apps imagemagick
  # programs the tests and benchmarks run: SIP peers, a sound server reached through ALSA's
  # pulse plugin and its recorder (parec), callgrind, and python3 for the SIP benchmark's port search
  sip-tester kamailio baresip pulseaudio pulseaudio-utils libasound2-plugins valgrind python3 procps iproute2
)

# Every name an installed package answers to: its own and the virtual names it provides
# (a listed name may be virtual on another release).
installed_names() {
  command -v dpkg-query >/dev/null || return 0
  dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /^ii/ {
      print $2
      n = split($3, provided, ",")
      for (i = 1; i <= n; i++) {
        name = provided[i]
        sub(/^[ \t]+/, "", name); sub(/[ \t(:].*$/, "", name)
        if (name != "") print name
      }
    }'
}

declare -A have=()
while read -r name; do have["$name"]=1; done < <(installed_names)
missing=()
for package in "${packages[@]}"; do
  if [ -z "${have[$package]:-}" ]; then missing+=("$package"); fi
done
if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

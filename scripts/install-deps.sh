#!/usr/bin/env bash
# Installs everything the build, the tests and the real SIP peers need (Debian).
set -euo pipefail
packages=(
  # build, tests, benchmarks, fuzz targets
  build-essential cmake pkg-config clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the libraries the softphone links, and sqlite3, which makes the delivered database
  libsqlite3-dev sqlite3 libosip2-dev libbcg729-dev portaudio19-dev libasound2-dev libjack-jackd2-dev libspeexdsp-dev libssl-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xdotool openbox x11-apps imagemagick
  # programs the tests and benchmarks run: SIP peers, a sound server reached through ALSA's
  # pulse plugin, callgrind, and python3 for the SIP benchmark's port search
  sip-tester kamailio baresip pulseaudio libasound2-plugins valgrind python3 procps iproute2
)
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"

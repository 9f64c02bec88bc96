#!/usr/bin/env bash
# Installs what is needed, builds the softphone and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TVX_SKIP_INSTALL:-0}" != 1 ]; then scripts/install-deps.sh; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_APP=ON
cmake --build build -j "$(nproc)" --target tarnvox
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No desktop display found: starting the softphone offscreen (its log is build/app/tvx_log.dat)."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/app/tarnvox "$@"

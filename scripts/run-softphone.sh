#!/usr/bin/env bash
# Installs what is needed, builds the softphone and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TVX_SKIP_INSTALL:-0}" != 1 ]; then scripts/install-deps.sh; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ -x build/app/tarnvox ]; then
  exec build/app/tarnvox "$@"
fi
echo "Built everything there is. The softphone program itself is not there yet:"
echo "the application shell (main window, start-up and shut-down) has not landed."

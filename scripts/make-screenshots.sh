#!/usr/bin/env bash
# Regenerates the README's pictures under docs/ from the real windows: the tests that open
# them offscreen with the skin save them in build/screenshots/, and the ones the README
# shows are copied here.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_APP=ON -DTVX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
rm -rf build/screenshots
(cd build && ctest -j "$jobs" --output-on-failure -R \
  'SkinsTheWindowInItsOrderAndStaysUsable|DigitsAndEnterPlaceTheCallAndEscHangsUpWithItsLength|SkinsTheDialogThenEachPage|HistoryDialogTest.ScreenshotWithTheSkin')

mkdir -p docs
while read -r shot picture; do
  cp "build/screenshots/$shot" "docs/$picture"
done <<'LIST'
main_window_skin.png main-idle.png
main_window_in_call.png main-call.png
configure_extension.png configure-extension.png
configure_hardware.png configure-hardware.png
configure_advanced.png configure-advanced.png
history_dialog.png history.png
LIST
echo "pictures written to docs/"

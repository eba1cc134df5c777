#!/usr/bin/env bash
# The app's main job: builds the release app, starts the camera and server simulators on
# loopback, makes the app believe it is on the camera's Wi-Fi, and runs it against them: in
# the desktop window when there is a display, otherwise headless with the bundled demo script,
# which saves a screenshot of each screen it passes into build/demo-shots/.
# Arguments are passed on to dashcam. DEMO_JOBS limits the build jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
echo "demo: building the release app in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDASHCAM_TESTS=OFF -DDASHCAM_BENCH=OFF > /dev/null
cmake --build "$build" -j "${DEMO_JOBS:-$(nproc)}" --target dashcam camera-sim server-sim

source "$root/scripts/sims.sh"
logs="$root/build/demo-logs"
trap sims_stop EXIT
trap 'exit 130' INT TERM
echo "demo: starting the camera and server simulators (logs in $logs)"
sims_start "$build" "$logs"

export DASHCAM_RESOURCES="$root/resources"
# A first launch each time: the guide and the first-launch video come before the tab bar.
if [[ -z "${DASHCAM_HOME:-}" ]]; then
  export DASHCAM_HOME="$root/build/demo-home"
  rm -rf "$DASHCAM_HOME"
fi
echo "demo: the app's home is $DASHCAM_HOME"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: opening the window (the mouse is a finger; close the window to end)"
  "$build/app/dashcam" "$@"
else
  shots="$root/build/demo-shots"
  rm -rf "$shots"
  echo "demo: no display; running headless with resources/demo/demo.script, screenshots in $shots"
  "$build/app/dashcam" --headless --script "$root/resources/demo/demo.script" --shots "$shots" "$@"
fi

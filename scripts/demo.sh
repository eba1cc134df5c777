#!/usr/bin/env bash
# Builds the app and runs its main job against the camera and server simulators on loopback.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDASHCAM_TESTS=OFF -DDASHCAM_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target dashcam
export DASHCAM_LOOPBACK_ONLY=1
export DASHCAM_HOME="${DASHCAM_HOME:-$root/build/demo-home}"
export DASHCAM_RESOURCES="$root/resources"
exec "$build/app/dashcam" --headless "$@"

#!/usr/bin/env bash
# The media engine next to the ffmpeg command-line tool, against one running camera-sim:
#   1. time from opening the live RTSP address to the first decoded picture
#        ours: media_bench first-frame URL      ffmpeg -i URL -frames:v 1 -f null -
#   2. decoding a 1080p file as fast as possible
#        ours: media_bench decode FILE          ffmpeg -i FILE -f null -
#   3. CPU time and peak memory of 30 s of live 720p playback
#        ours: media_bench play URL 30          ffmpeg -i URL -t 30 -f null -
# Every run is a child process measured the same way (wall clock, user and system CPU, peak
# resident memory); medians of several runs. Both sides read the RTSP stream over TCP.
# Usage: bench/media/run.sh [--quick]   (--quick: fewer repeats and 10 s of playback)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/release"
repeat=5
seconds=30
if [[ "${1:-}" == "--quick" ]]; then repeat=3; seconds=10; fi
command -v ffmpeg >/dev/null || { echo "run.sh: the ffmpeg command-line tool is missing (scripts/packages.txt)"; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDASHCAM_TESTS=OFF \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-4}" --target media_bench camera-sim make-sample-media -- -l 12 > "$build.build.log" 2>&1 \
  || { tail -30 "$build.build.log"; exit 1; }

export DASHCAM_LOOPBACK_ONLY=1 DASHCAM_AUDIO=null
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "media bench: making a 10 s 1080p clip"
"$build/sim/make-sample-media" "$work/1080p.mp4" --width 1920 --height 1080 --fps 30 --seconds 10

"$build/sim/camera-sim" --rtsp-size 1280x720 > "$work/camera-sim.out" 2>"$work/camera-sim.err" &
sim_pid=$!
url=""
for _ in $(seq 1 100); do
  url="$(sed -n 's/^rtsp=//p' "$work/camera-sim.out")"
  [[ -n "$url" ]] && break
  sleep 0.1
done
[[ -n "$url" ]] || { echo "run.sh: camera-sim announced no live stream"; cat "$work/camera-sim.err"; exit 1; }
echo "media bench: camera-sim live stream at $url (1280x720)"

bench="$build/bench/media_bench"
measure() { "$bench" measure "$1" -- "${@:2}"; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "media bench: 1. open to first picture ($repeat runs each)"
ours1="$(measure "$repeat" "$bench" first-frame "$url")"
ref1="$(measure "$repeat" ffmpeg -v error -nostdin -rtsp_transport tcp -i "$url" -frames:v 1 -f null -)"
echo "media bench: 2. decode the 1080p file flat out (3 runs each)"
ours2="$(measure 3 "$bench" decode "$work/1080p.mp4")"
ref2="$(measure 3 ffmpeg -v error -nostdin -i "$work/1080p.mp4" -f null -)"
echo "media bench: 3. ${seconds} s of live 720p playback (1 run each)"
ours3="$(measure 1 "$bench" play "$url" "$seconds")"
ref3="$(measure 1 ffmpeg -v error -nostdin -rtsp_transport tcp -i "$url" -t "$seconds" -f null -)"

cpu() { awk -v u="$(field user "$1")" -v s="$(field sys "$1")" 'BEGIN { printf "%.2f", u + s }'; }
printf '\n| measurement | ours | ffmpeg | ours / ffmpeg |\n|---|---|---|---|\n'
printf '| open RTSP to first picture, wall s (median of %d) | %s | %s | %s |\n' "$repeat" \
  "$(field wall "$ours1")" "$(field wall "$ref1")" "$(ratio "$(field wall "$ours1")" "$(field wall "$ref1")")"
printf '| decode 10 s of 1080p30, wall s (median of 3) | %s | %s | %s |\n' \
  "$(field wall "$ours2")" "$(field wall "$ref2")" "$(ratio "$(field wall "$ours2")" "$(field wall "$ref2")")"
printf '| decode 10 s of 1080p30, CPU s | %s | %s | %s |\n' \
  "$(cpu "$ours2")" "$(cpu "$ref2")" "$(ratio "$(cpu "$ours2")" "$(cpu "$ref2")")"
printf '| %s s live 720p, CPU s | %s | %s | %s |\n' "$seconds" \
  "$(cpu "$ours3")" "$(cpu "$ref3")" "$(ratio "$(cpu "$ours3")" "$(cpu "$ref3")")"
printf '| %s s live 720p, peak memory MB | %s | %s | %s |\n' "$seconds" \
  "$(field rss "$ours3")" "$(field rss "$ref3")" "$(ratio "$(field rss "$ours3")" "$(field rss "$ref3")")"

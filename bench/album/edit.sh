#!/usr/bin/env bash
# The video edit tools next to the ffmpeg tool doing the same job on the same file (a 30 s
# 1280x720 25 fps clip with sound, made by make-sample-media):
#   1. resize     ours: edit_bench resize IN OUT   (640x360 inside 640x480, 15 a second, libx264 veryfast crf 23, sound copied)
#                 ffmpeg -i IN -vf fps=15,scale=640:360 -c:v libx264 -preset veryfast -crf 23 -g 30 -c:a copy OUT
#   2. watermark  ours: edit_bench watermark IN OUT   (100x50 red picture at (10, 10), libx264 medium crf 18, sound copied)
#                 ffmpeg -i IN -i red.png -filter_complex overlay=10:10 -c:v libx264 -preset medium -crf 18 -g 50 -c:a copy OUT
# Every run is a child process measured alike by `media_bench measure` (wall clock, user and system
# CPU, peak resident memory); the two sides run in turns so that a change in the machine's load
# falls on both; each side reports the medians of its runs. Both outputs are checked with ffprobe.
usage() {
  cat <<'EOF'
Usage: bench/album/edit.sh [--quick] [--build DIR] [--help]
  The album's video edit tools (resize, watermark) next to the ffmpeg tool on a 30 s 1280x720
  clip with sound. Builds edit_bench, media_bench and make-sample-media in Release
  (build/release) and prints the table.
  --quick      a check that the bench runs, not a measurement: a 2 s 320x240 clip, one run of
               each, with the test build's binaries (build/asan when it is there); the figures
               mean nothing
  --build DIR  the binaries of an already configured build folder (built there if missing)
  --help       this text
EOF
}
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/options.sh"
bench_options "$@"
command -v ffmpeg >/dev/null || { echo "edit.sh: the ffmpeg command-line tool is missing (scripts/packages.txt)"; exit 1; }
bench_build edit-build -j "${JOBS:-4}" --target edit_bench media_bench make-sample-media -- -l 12

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clip=(1280 720 30)
if [[ "$quick" == 1 ]]; then clip=(320 240 2); fi
echo "edit bench: making a ${clip[2]} s ${clip[0]}x${clip[1]} clip"
"$build/sim/make-sample-media" "$work/in.mp4" --width "${clip[0]}" --height "${clip[1]}" --fps 25 --seconds "${clip[2]}"
ffmpeg -v error -nostdin -f lavfi -i color=red:s=100x50 -frames:v 1 "$work/red.png"

bench="$build/bench/media_bench"
once() { rm -f "$work/out.mp4"; "$bench" measure 1 -- "$@"; }
median() { grep -o "$1=[0-9.]*" <<<"$2" | cut -d= -f2 | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
medians() {
  local cpus
  cpus="$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } if (NF) printf "cpu=%.3f\n", v["user"] + v["sys"] }' <<<"$1")"
  echo "wall=$(median wall "$1") cpu=$(median cpu "$cpus") rss=$(median rss "$1")"
}
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
facts() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height,avg_frame_rate,nb_frames -of csv=p=0 "$1"; }

declare -A ours ref check
job() {  # job NAME -- OURS... -- FFMPEG...
  local name="$1"; shift 2
  local a=() b=() side=a o="" r=""
  for arg in "$@"; do
    if [[ "$arg" == "--" && "$side" == a ]]; then side=b; continue; fi
    if [[ "$side" == a ]]; then a+=("$arg"); else b+=("$arg"); fi
  done
  for ((i = 0; i < repeat; i++)); do
    o+="$(once "${a[@]}")"$'\n'; local fo; fo="$(facts "$work/out.mp4")"
    r+="$(once "${b[@]}")"$'\n'; local fr; fr="$(facts "$work/out.mp4")"
  done
  ours[$name]="$(medians "$o")"; ref[$name]="$(medians "$r")"; check[$name]="ours $fo / ffmpeg $fr"
}

echo "edit bench: 1. resize ($repeat runs each, in turns)"
job resize -- "$build/bench/edit_bench" resize "$work/in.mp4" "$work/out.mp4" -- \
  ffmpeg -v error -nostdin -i "$work/in.mp4" -vf fps=15,scale=640:360:flags=bicubic -c:v libx264 -preset veryfast \
  -crf 23 -g 30 -pix_fmt yuv420p -c:a copy "$work/out.mp4"
echo "edit bench: 2. watermark ($repeat runs each, in turns)"
job watermark -- "$build/bench/edit_bench" watermark "$work/in.mp4" "$work/out.mp4" -- \
  ffmpeg -v error -nostdin -i "$work/in.mp4" -i "$work/red.png" -filter_complex "[0:v][1:v]overlay=10:10,format=yuv420p" \
  -c:v libx264 -preset medium -crf 18 -g 50 -c:a copy "$work/out.mp4"

printf '\n| job (%s s of %sx%s) | output (w,h,rate,pictures) | ours wall s | ffmpeg wall s | ratio | ours CPU s | ffmpeg CPU s | ratio | ours MB | ffmpeg MB |\n|---|---|---|---|---|---|---|---|---|---|\n' "${clip[2]}" "${clip[0]}" "${clip[1]}"
for name in resize watermark; do
  o="${ours[$name]}"; r="${ref[$name]}"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "${check[$name]}" \
    "$(field wall "$o")" "$(field wall "$r")" "$(ratio "$(field wall "$o")" "$(field wall "$r")")" \
    "$(field cpu "$o")" "$(field cpu "$r")" "$(ratio "$(field cpu "$o")" "$(field cpu "$r")")" \
    "$(field rss "$o")" "$(field rss "$r")"
done

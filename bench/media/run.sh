#!/usr/bin/env bash
# The media engine next to the ffmpeg command-line tool, against one running camera-sim:
#   1. time from opening the live RTSP address to the first decoded picture
#        ours: media_bench first-frame URL      ffmpeg -i URL -frames:v 1 -f null -
#   2. decoding a 1080p file as fast as possible
#        ours: media_bench decode FILE          ffmpeg -i FILE -f null -
#      (and, where perf can count them, the context switches of both sides)
#   3. CPU time and peak memory of 30 s of live 720p playback
#        ours: media_bench play URL 30          ffmpeg -i URL -t 30 -f null -
#   4. a 60 s 1080p clip from server-sim over http, throttled to 4 MB/s (its index at the end):
#      time from opening to the first picture, and peak memory of playing it whole
#        ours: media_bench first-frame URL      ffmpeg -i URL -frames:v 1 -f null -
#        ours: media_bench http-play URL        (beside: media_bench first-frame on the same clip, unthrottled)
#   4b. peak memory of playing a 50 MB and a 500 MB clip whole, over http at 4 MB/s and from the
#      local file (the same clip), so the network path's share shows and that it does not grow
#      with the file's length; both clips 1080p30 at about 27 Mbit/s, made by the ffmpeg tool
#        ours: media_bench http-play URL        beside: media_bench http-play FILE
#   5. the live view's delay over 30 s of 720p and of 1080p: camera-sim numbers its pictures and
#      logs the time each one leaves it (--rtsp-stamps); each side logs when each number is shown
#        ours: media_bench live-delay URL 30 OUT (the player; the time its view is handed a picture)
#        ffmpeg -fflags nobuffer -flags low_delay -i URL -t 30 -f rawvideo -pix_fmt gray -
#              piped into media_bench raw-delay W H OUT (the time each picture arrives)
#      media_bench delay-stats pairs them: median and 95th percentile (the first 2 s left out,
#      none with --quick);
#      3 runs a side in turns (1 with --quick), each on a fresh stream: the medians of the runs
#   6. whole play of a 15 s and a 150 s 1080p clip at 27 Mbit/s, from the file and over http at
#      4 MB/s (server-sim), next to ffplay on the same file or address: peak memory
#        ours: media_bench whole-play URL|FILE  (the platform player: engine, off-screen view, reader)
#        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ffplay -autoexit URL|FILE
#   7. a 90 s clip over http at 1.5 and at 0.7 times its bit rate, through the platform player:
#      "buffer empty" reports after the first picture (stalls) and the playing speed between them,
#      read from the player's reports; the share of the stalled time during which the square's
#      spinner (its screen's rule on those reports and the periodic observer) was up, and the
#      share of the moving time (playing after the first picture, no stall) it was up;
#      ffplay's peak memory beside
# Every run is a child process measured the same way (wall clock, user and system CPU, peak
# resident memory); the two sides run in turns and each reports the medians of its runs. Both
# sides read the RTSP stream over TCP. Release build in build/release.
usage() {
  cat <<'USAGE'
usage: bench/media/run.sh [--quick] [--build DIR] [--only "STEPS"] [--help]
  Measures the media engine against the ffmpeg and ffplay tools (steps 1 to 7 above; builds
  media_bench, camera-sim, server-sim and make-sample-media in Release in build/release; needs
  ffmpeg, ffplay, curl).
  --quick        a small check that every step runs: tiny clips (640x360, a few seconds), one run
                 a side, with the test build's binaries (build/asan when it is there); its figures
                 are not to be judged
  --build DIR    the binaries of an already configured build folder (built there if missing)
  --only "4 5"   only those steps
  --help         this text
MEDIA_BENCH_TRACE=1 media_bench first-frame URL prints the engine's log lines with their times.
USAGE
}
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/options.sh"
only="1 2 3 4 5 6 7"
rest=()  # the common options, for bench_options
while [[ $# -gt 0 ]]; do
  case "$1" in
    --only) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; only="$2"; shift ;;
    --build) rest+=("$1"); if [[ $# -ge 2 ]]; then rest+=("$2"); shift; fi ;;
    *) rest+=("$1") ;;
  esac
  shift
done
bench_options "${rest[@]}"
repeat=7
decodes=11  # the 1080p decode takes about a second a run and moves most with the machine's load
seconds=30
live=3
clip_size=1920x1080   # the clips' picture size
decode_secs=10        # the clip decoded flat out
http_secs=60          # the clip of step 4
whole_secs="15 150"   # the clips played whole in step 6
stall_secs=90         # the clip of step 7
delay_skip=2          # step 5 leaves out the first seconds of each side
# Of a 3 s live run ffmpeg hands on only about the last second of pictures, so the short runs
# keep them all.
if [[ "$quick" == 1 ]]; then
  repeat=1; decodes=1; seconds=3; live=1; clip_size=640x360; decode_secs=2; http_secs=3
  whole_secs="2 4"; stall_secs=4; delay_skip=0
fi
want() { [[ " $only " == *" $1 "* ]]; }
command -v ffmpeg >/dev/null || { echo "run.sh: the ffmpeg command-line tool is missing (scripts/packages.txt)"; exit 1; }
if want 6 || want 7; then
  command -v ffplay >/dev/null || { echo "run.sh: ffplay is missing (the ffmpeg package, scripts/packages.txt)"; exit 1; }
fi
width="${clip_size%x*}"; height="${clip_size#*x}"

bench_build media-build -j "${JOBS:-4}" --target media_bench camera-sim server-sim make-sample-media -- -l 12

export DASHCAM_LOOPBACK_ONLY=1 DASHCAM_AUDIO=null
work="$(mktemp -d)"
sim_pid=""
server_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts camera-sim with the given options; its live stream's address in $url.
start_camera() {
  stop_camera
  "$build/sim/camera-sim" "$@" > "$work/camera-sim.out" 2>"$work/camera-sim.err" &
  sim_pid=$!
  url=""
  for _ in $(seq 1 300); do
    url="$(sed -n 's/^rtsp=//p' "$work/camera-sim.out")"
    [[ -n "$url" ]] && break
    sleep 0.1
  done
  [[ -n "$url" ]] || { echo "run.sh: camera-sim announced no live stream"; cat "$work/camera-sim.err"; exit 1; }
}
stop_camera() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=""
}
# Starts server-sim serving FILE at static/clip.mp4; its address in $clip_url.
serve_clip() {
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  "$build/sim/server-sim" --clip "$1" > "$work/server-sim.out" 2>"$work/server-sim.err" &
  server_pid=$!
  port=""
  for _ in $(seq 1 600); do  # a large clip is read whole first
    port="$(sed -n 's/^server-sim listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/server-sim.out")"
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { echo "run.sh: server-sim did not start"; cat "$work/server-sim.err"; exit 1; }
  clip_url="http://127.0.0.1:$port/static/clip.mp4"
}
throttle() { curl -s -o /dev/null "http://127.0.0.1:$port/__control/fault?endpoint=static/clip.mp4&kind=throttle&code=$1"; }
unthrottle() { curl -s -o /dev/null "http://127.0.0.1:$port/__control/clear-faults"; }
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# A clip of SECS seconds at 27 Mbit/s (testsrc2 with moving noise, so that a short clip still
# weighs tens of megabytes; libx264 ultrafast, a key frame a second, the index at the end).
noisy_clip() {
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$clip_size:rate=30" -vf "noise=alls=12:allf=t" -t "$1" \
    -c:v libx264 -preset ultrafast -threads "${JOBS:-4}" -b:v 26M -maxrate 26M -bufsize 13M -g 30 -pix_fmt yuv420p "$2"
}

if want 2; then
  echo "media bench: making a $decode_secs s ${height}p clip"
  "$build/sim/make-sample-media" "$work/1080p.mp4" --width "$width" --height "$height" --fps 30 --seconds "$decode_secs"
fi
if want 1 || want 3; then
  start_camera --rtsp-size 1280x720
  echo "media bench: camera-sim live stream at $url (1280x720)"
fi

bench="$build/bench/media_bench"
measure() { "$bench" measure "$1" -- "${@:2}"; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# The two sides run in turns (ours, ffmpeg, ours, ...), so that a change in the machine's load
# falls on both alike; each side's figures are the medians of its runs.
paired() {  # paired N -- OURS... -- FFMPEG...
  local n="$1"; shift 2
  local a=() b=() side=a
  for arg in "$@"; do
    if [[ "$arg" == "--" && "$side" == a ]]; then side=b; continue; fi
    if [[ "$side" == a ]]; then a+=("$arg"); else b+=("$arg"); fi
  done
  local ours="" ref=""
  for ((i = 0; i < n; i++)); do
    # A failed run fails the step (a command substitution does not stop the script by itself).
    ours+="$("$bench" measure 1 -- "${a[@]}")"$'\n' || return 1
    ref+="$("$bench" measure 1 -- "${b[@]}")"$'\n' || return 1
  done
  echo "ours: $(medians "$ours")"
  echo "ref: $(medians "$ref")"
}
median() { grep -o "$1=[0-9.]*" <<<"$2" | cut -d= -f2 | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }
medians() {
  local cpus
  cpus="$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } if (NF) printf "cpu=%.3f\n", v["user"] + v["sys"] }' <<<"$1")"
  echo "wall=$(median wall "$1") cpu=$(median cpu "$cpus") rss=$(median rss "$1")"
}
side() { sed -n "s/^$1: //p" <<<"$2"; }

if want 1; then
  echo "media bench: 1. open to first picture ($repeat runs each, in turns)"
  r1="$(paired "$repeat" -- "$bench" first-frame "$url" -- ffmpeg -v error -nostdin -rtsp_transport tcp -i "$url" -frames:v 1 -f null -)"
fi
if want 2; then
  echo "media bench: 2. decode the 1080p file flat out ($decodes runs each, in turns)"
  r2="$(paired "$decodes" -- "$bench" decode "$work/1080p.mp4" -- ffmpeg -v error -nostdin -i "$work/1080p.mp4" -f null -)"
fi
if want 3; then
  echo "media bench: 3. ${seconds} s of live 720p playback ($live runs each, in turns)"
  r3="$(paired "$live" -- "$bench" play "$url" "$seconds" -- ffmpeg -v error -nostdin -rtsp_transport tcp -i "$url" -t "$seconds" -f null -)"
fi
# Context switches of the 1080p decode, when perf can count them here (in turns, medians of 3).
switches() { { perf stat -x, -o "$work/perf.txt" -e context-switches -- "$@" > /dev/null 2>&1 && cut -d, -f1 "$work/perf.txt" | grep -E '^[0-9]+$' | tail -1; } || true; }
cs_ours=""; cs_ref=""
if want 2 && command -v perf >/dev/null && perf stat -e context-switches true > /dev/null 2>&1; then
  echo "media bench: 2b. context switches of the 1080p decode (3 runs each, in turns)"
  a=""; b=""
  for _ in 1 2 3; do
    a+="$(switches "$bench" decode "$work/1080p.mp4")"$'\n'
    b+="$(switches ffmpeg -v error -nostdin -i "$work/1080p.mp4" -f null -)"$'\n'
  done
  cs_ours="$(grep -E '^[0-9]+$' <<<"$a" | sort -g | sed -n 2p)"; cs_ref="$(grep -E '^[0-9]+$' <<<"$b" | sort -g | sed -n 2p)"
fi
if want 4; then
  echo "media bench: 4. a $http_secs s ${height}p clip over http at 4 MB/s"
  "$build/sim/make-sample-media" "$work/clip60.mp4" --width "$width" --height "$height" --fps 30 --seconds "$http_secs"
  serve_clip "$work/clip60.mp4"
  clip_mb="$(megabytes "$work/clip60.mp4")"
  throttle 4000000
  r4="$(paired "$repeat" -- "$bench" first-frame "$clip_url" -- ffmpeg -v error -nostdin -i "$clip_url" -frames:v 1 -f null -)"
  r5="$(measure 1 "$bench" http-play "$clip_url")"
  unthrottle
  idle="$(measure 1 "$bench" first-frame "$clip_url")"
  # 4b. The whole play of a short and a ten times longer clip of the same kind, over http and
  # from the file, one after the other (peak memory is the figure; wall is the play's length).
  long_rows=""
  for secs in $whole_secs; do
    echo "media bench: 4b. a ${secs} s clip at 27 Mbit/s, whole play over http at 4 MB/s and from the file"
    noisy_clip "$secs" "$work/clip$secs.mp4"
    serve_clip "$work/clip$secs.mp4"
    throttle 4000000
    net="$(measure 1 "$bench" http-play "$clip_url")"
    file="$(measure 1 "$bench" http-play "$work/clip$secs.mp4")"
    long_rows+="$(printf '| %s s 1080p at 27 Mbit/s (%s MB), whole play, peak memory MB | %s | %s | %s |' "$secs" \
      "$(megabytes "$work/clip$secs.mp4")" "$(field rss "$net")" "$(field rss "$file")" \
      "$(awk -v a="$(field rss "$net")" -v b="$(field rss "$file")" 'BEGIN { printf "%+.1f", a - b }')")"$'\n'
    rm -f "$work/clip$secs.mp4"
  done
fi
# ffplay as a player plays: its window on SDL's off-screen driver, its sound to the dummy driver.
ffplay_whole() { SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bench" measure 1 -- ffplay -v error -autoexit "$1" < /dev/null; }
# Ours through the platform player; its report line (stalls=... keepups=... speed=... played=...)
# and the measure line, on two lines.
ours_whole() { "$bench" measure 1 -- "$bench" whole-play "$1"; }
if want 6; then
  load6="$(cut -d' ' -f1-3 /proc/loadavg)"
  whole_rows=""
  for secs in $whole_secs; do
    noisy_clip "$secs" "$work/whole$secs.mp4"
    clip_mb="$(megabytes "$work/whole$secs.mp4")"
    serve_clip "$work/whole$secs.mp4"
    throttle 4000000
    for source in file http; do
      target="$work/whole$secs.mp4"; [[ "$source" == http ]] && target="$clip_url"
      where="from the file"; [[ "$source" == http ]] && where="over http at 4 MB/s"
      echo "media bench: 6. whole play of a $secs s clip $where, ours then ffplay"
      o="$(ours_whole "$target")"; f="$(ffplay_whole "$target")"
      echo "  ours: $(tr '\n' ' ' <<<"$o")"; echo "  ffplay: $(tr '\n' ' ' <<<"$f")"
      whole_rows+="$(printf '| whole play, %s s %sp at 27 Mbit/s (%s MB) %s, next to ffplay -autoexit: peak memory MB | %s | %s | %s |' \
        "$secs" "$height" "$clip_mb" "$where" "$(field rss "$o")" "$(field rss "$f")" \
        "$(ratio "$(field rss "$o")" "$(field rss "$f")")")"$'\n'
    done
    rm -f "$work/whole$secs.mp4"
  done
fi
# "100.0 % of 31.2 s (wall-clock ticks: 41.0 %)", or "no stall".
spinner_share() {
  awk -v s="$(field stalled "$1")" -v a="$(field spinner "$1")" -v w="$(field wallticks "$1")" \
    'BEGIN { if (s > 0) printf "%.1f %% of %.1f s (wall-clock ticks: %.1f %%)", a * 100, s, w * 100; else printf "no stall" }'
}
# "0.00 % of 84.2 s".
moving_share() {
  awk -v m="$(field movingtime "$1")" -v a="$(field movingup "$1")" 'BEGIN { printf "%.2f %% of %.1f s", a * 100, m }'
}
if want 7; then
  load7="$(cut -d' ' -f1-3 /proc/loadavg)"
  stall_rows=""
  noisy_clip "$stall_secs" "$work/stall.mp4"
  serve_clip "$work/stall.mp4"
  bytes_per_second="$(awk -v b="$(stat -c %s "$work/stall.mp4")" -v s="$stall_secs" 'BEGIN { printf "%d", b / s }')"
  for factor in 1.5 0.7; do
    throttle "$(awk -v r="$bytes_per_second" -v f="$factor" 'BEGIN { printf "%d", r * f }')"
    echo "media bench: 7. a $stall_secs s clip over http at ${factor}x its bit rate, ours then ffplay"
    o="$(ours_whole "$clip_url")"; f="$(ffplay_whole "$clip_url")"
    echo "  ours: $(tr '\n' ' ' <<<"$o")"; echo "  ffplay: $(tr '\n' ' ' <<<"$f")"
    stall_rows+="$(printf '| whole play, %s s %sp over http at %sx its bit rate (%s MB/s) | %s | %s | %s | %s | %s | %s / %s MB (%s) |' \
      "$stall_secs" "$height" "$factor" "$(awk -v r="$bytes_per_second" -v f="$factor" 'BEGIN { printf "%.2f", r * f / 1e6 }')" \
      "$(field stalls "$o")" "$(field keepups "$o")" "$(field speed "$o")" "$(spinner_share "$o")" "$(moving_share "$o")" \
      "$(field rss "$o")" "$(field rss "$f")" "$(ratio "$(field rss "$o")" "$(field rss "$f")")")"$'\n'
    unthrottle
  done
  rm -f "$work/stall.mp4"
fi
if want 5; then
  delay_rows=""
  # Each run's figure is set mostly by the first picture's age (the clock keeps it), which moves
  # with the machine's load: $live runs a side, in turns, each against a fresh stream.
  load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
  for size in 1280x720 1920x1080; do
    all_ours=""; all_ref=""
    for ((i = 0; i < live; i++)); do
      echo "media bench: 5. the live view's delay, ${seconds} s of ${size}, ours then ffmpeg's low-delay reading (run $((i + 1)) of $live)"
      rm -f "$work/sent.txt"
      start_camera --rtsp-size "$size" --rtsp-stamps "$work/sent.txt"
      "$bench" live-delay "$url" "$seconds" "$work/ours.txt"
      ffmpeg -v error -nostdin -fflags nobuffer -flags low_delay -rtsp_transport tcp -i "$url" -t "$seconds" -an \
        -fps_mode passthrough -f rawvideo -pix_fmt gray - | "$bench" raw-delay "${size%x*}" "${size#*x}" "$work/ref.txt"
      stop_camera
      d_ours="$("$bench" delay-stats "$work/sent.txt" "$work/ours.txt" "$delay_skip")"
      d_ref="$("$bench" delay-stats "$work/sent.txt" "$work/ref.txt" "$delay_skip")"
      echo "  ours: $d_ours"
      echo "  ffmpeg: $d_ref"
      all_ours+="$d_ours"$'\n'; all_ref+="$d_ref"$'\n'
    done
    spread() { grep -o "median=[0-9.]*" <<<"$1" | cut -d= -f2 | sort -g | sed -n '1p;$p' | paste -sd- -; }
    delay_rows+="$(printf '| live %s, %s s, delay from send to shown, median / 95th percentile ms (medians of %d runs; run medians) | %s / %s (%s) | %s / %s (%s) | %s |' \
      "${size#*x}p" "$seconds" "$live" "$(median median "$all_ours")" "$(median p95 "$all_ours")" "$(spread "$all_ours")" \
      "$(median median "$all_ref")" "$(median p95 "$all_ref")" "$(spread "$all_ref")" \
      "$(ratio "$(median median "$all_ours")" "$(median median "$all_ref")")")"$'\n'
  done
  load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
fi

cpu() { field cpu "$1"; }
printf '\n| measurement | ours | ffmpeg | ours / ffmpeg |\n|---|---|---|---|\n'
if want 1; then
  ours1="$(side ours "$r1")"; ref1="$(side ref "$r1")"
  printf '| open RTSP to first picture, wall s (median of %d) | %s | %s | %s |\n' "$repeat" \
    "$(field wall "$ours1")" "$(field wall "$ref1")" "$(ratio "$(field wall "$ours1")" "$(field wall "$ref1")")"
fi
if want 2; then
  ours2="$(side ours "$r2")"; ref2="$(side ref "$r2")"
  printf '| decode %s s of %sp30, wall s (median of %d) | %s | %s | %s |\n' "$decode_secs" "$height" "$decodes" \
    "$(field wall "$ours2")" "$(field wall "$ref2")" "$(ratio "$(field wall "$ours2")" "$(field wall "$ref2")")"
  printf '| decode %s s of %sp30, CPU s | %s | %s | %s |\n' "$decode_secs" "$height" \
    "$(cpu "$ours2")" "$(cpu "$ref2")" "$(ratio "$(cpu "$ours2")" "$(cpu "$ref2")")"
  if [[ -n "$cs_ours" && -n "$cs_ref" ]]; then
    printf '| decode %s s of %sp30, context switches (median of 3) | %s | %s | %s |\n' "$decode_secs" "$height" \
      "$cs_ours" "$cs_ref" "$(ratio "$cs_ours" "$cs_ref")"
  fi
fi
if want 3; then
  ours3="$(side ours "$r3")"; ref3="$(side ref "$r3")"
  printf '| %s s live 720p, CPU s (median of %d) | %s | %s | %s |\n' "$seconds" "$live" \
    "$(cpu "$ours3")" "$(cpu "$ref3")" "$(ratio "$(cpu "$ours3")" "$(cpu "$ref3")")"
  printf '| %s s live 720p, peak memory MB | %s | %s | %s |\n' "$seconds" \
    "$(field rss "$ours3")" "$(field rss "$ref3")" "$(ratio "$(field rss "$ours3")" "$(field rss "$ref3")")"
fi
if want 4; then
  ours4="$(side ours "$r4")"; ref4="$(side ref "$r4")"
  printf '| http %s s %sp (%s MB) at 4 MB/s, open to first picture, wall s (median of %d) | %s | %s | %s |\n' "$http_secs" "$height" "$clip_mb" "$repeat" \
    "$(field wall "$ours4")" "$(field wall "$ref4")" "$(ratio "$(field wall "$ours4")" "$(field wall "$ref4")")"
  printf '| http %s s %sp at 4 MB/s, whole play, peak memory MB (first picture alone: %s) | %s | | |\n' "$http_secs" "$height" \
    "$(field rss "$idle")" "$(field rss "$r5")"
  printf '\n| whole play of one clip | ours over http at 4 MB/s | ours from the file | http - file |\n|---|---|---|---|\n%s' "$long_rows"
fi
if want 6; then
  printf '\n| whole play (ours: the platform player; ffplay: SDL off-screen video, dummy sound) | ours | ffplay | ours / ffplay |\n|---|---|---|---|\n%s' "$whole_rows"
  printf '(load average at the start of step 6: %s)\n' "$load6"
fi
if want 7; then
  printf '\n| stalls | "buffer empty" after the first picture | "likely to keep up" reports | playing speed between stalls | spinner up over the stalled time | spinner up over the moving time | peak memory ours / ffplay |\n|---|---|---|---|---|---|---|\n%s' "$stall_rows"
  printf '(load average at the start of step 7: %s)\n' "$load7"
fi
if want 5; then
  printf '\n| live view | ours | ffmpeg low delay | ours / ffmpeg (medians) |\n|---|---|---|---|\n%s' "$delay_rows"
  printf '(load average before step 5: %s; after: %s)\n' "$load_before" "$load_after"
fi

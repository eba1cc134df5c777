#!/usr/bin/env bash
# The album's downloader next to curl, against one running camera-sim:
#   1. a 1 GiB (and a 256 MiB) camera file downloaded whole
#        ours: album_bench download NAME SIZE   (the album's downloader, main loop, progress block)
#        curl: curl -o FILE --connect-to ... http://192.168.1.254/CARDV/MOVIE/NAME   (same address)
#   2. the 1 GiB file continued from its first half
#        ours: album_bench download NAME SIZE --resume     curl: curl -C - (after cutting the copy in half)
#   3. a 10,000-file answer to 3015 into the catalogue, main thread's time against a bare expat parse
#        (the list is read into records by the album's list reader on the command client's parse
#        thread; the wall time to the filled catalogue and the two halves of that work are shown
#        below it)
# Every download is a child process measured alike by `media_bench measure` (wall clock, user and
# system CPU, peak resident memory; medians); the bytes of both are checked against the
# simulator's MD5 of the file.
usage() {
  cat <<'EOF'
Usage: bench/album/run.sh [--quick] [--build DIR] [--help]
  The album's downloader next to curl (a 1 GiB and a 256 MiB camera file, and the 1 GiB file
  continued from its half), and the camera's 10,000-file list into the catalogue next to expat.
  Builds album_bench, media_bench and camera-sim in Release (build/release) and prints the table.
  --quick      a check that the bench runs, not a measurement: files of 4 MiB and 1 MiB, one run
               of each, one catalogue round, with the test build's binaries (build/asan when it
               is there); the figures mean nothing
  --build DIR  the binaries of an already configured build folder (built there if missing)
  --help       this text
EOF
}
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/options.sh"
bench_options "$@"
command -v curl >/dev/null || { echo "run.sh: curl is missing (scripts/packages.txt)"; exit 1; }
bench_build album-build -j "${JOBS:-$(nproc)}" --target album_bench media_bench camera-sim

export DASHCAM_LOOPBACK_ONLY=1
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/camera-sim" > "$work/camera-sim.out" 2>"$work/camera-sim.err" &
sim_pid=$!
for _ in $(seq 1 100); do
  grep -q '^DASHCAM_CONNECT_TO=' "$work/camera-sim.out" 2>/dev/null && break
  sleep 0.1
done
http="$(sed -n 's/^http=\([0-9]*\) .*/\1/p' "$work/camera-sim.out")"
control="$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$work/camera-sim.out")"
export DASHCAM_CONNECT_TO="$(sed -n 's/^DASHCAM_CONNECT_TO=//p' "$work/camera-sim.out")"
[[ -n "$http" && -n "$control" ]] || { echo "run.sh: camera-sim did not start"; cat "$work/camera-sim.err"; exit 1; }

gib=$((1024 * 1024 * 1024))
mib256=$((256 * 1024 * 1024))
rounds=9
big_label="1 GiB" mid_label="256 MiB"
if [[ "$quick" == 1 ]]; then gib=$((4 * 1024 * 1024)); mib256=$((1024 * 1024)); rounds=1; big_label="4 MiB" mid_label="1 MiB"; fi
curl -s -f -d "[{\"name\":\"big.MP4\",\"size\":$gib,\"seed\":11},{\"name\":\"mid.MP4\",\"size\":$mib256,\"seed\":12}]" \
  "http://127.0.0.1:$control/control/files" > /dev/null
md5of() { curl -s -f "http://127.0.0.1:$control/control/md5?path=/CARDV/MOVIE/$1" | sed -n 's/.*"md5": "\([0-9a-f]*\)".*/\1/p'; }
echo "album bench: camera-sim on port $http; MD5 of the files"
sim_big="$(md5of big.MP4)"
sim_mid="$(md5of mid.MP4)"

bench="$build/bench/album_bench"
measure() { "$build/bench/media_bench" measure "$1" -- "${@:2}"; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
cpu() { awk -v u="$(field user "$1")" -v s="$(field sys "$1")" 'BEGIN { printf "%.2f", u + s }'; }
check() {
  local got; got="$(md5sum "$1" | cut -d' ' -f1)"
  [[ "$got" == "$2" ]] || { echo "run.sh: $1 has MD5 $got, the camera's is $2"; exit 1; }
}

export DASHCAM_HOME="$work/home"
# Where the album's downloader keeps a camera file: the download folder, the camera path as its name.
ours_file() { "$bench" path "$1"; }
curl_get() { curl -s -f --noproxy '*' --connect-to "192.168.1.254:80:127.0.0.1:$http" "$@"; }
url() { echo "http://192.168.1.254/CARDV/MOVIE/$1"; }

echo "album bench: 1. whole files ($repeat runs each)"
ours_mid="$(measure "$repeat" "$bench" download mid.MP4 "$mib256")"; check "$(ours_file mid.MP4)" "$sim_mid"
curl_mid="$(measure "$repeat" curl -s -f --noproxy '*' --connect-to "192.168.1.254:80:127.0.0.1:$http" -o "$work/mid.curl" "$(url mid.MP4)")"
check "$work/mid.curl" "$sim_mid"
ours_big="$(measure "$repeat" "$bench" download big.MP4 "$gib")"; check "$(ours_file big.MP4)" "$sim_big"
curl_big="$(measure "$repeat" curl -s -f --noproxy '*' --connect-to "192.168.1.254:80:127.0.0.1:$http" -o "$work/big.curl" "$(url big.MP4)")"
check "$work/big.curl" "$sim_big"
rm -f "$work/mid.curl" "$(ours_file mid.MP4)"

echo "album bench: 2. continuing from 50 % ($repeat runs each)"
ours_res="$(measure "$repeat" "$bench" download big.MP4 "$gib" --resume)"; check "$(ours_file big.MP4)" "$sim_big"
curl_res="$(measure "$repeat" sh -c "truncate -s $((gib / 2)) '$work/big.curl' && curl -s -f --noproxy '*' --connect-to 192.168.1.254:80:127.0.0.1:$http -C - -o '$work/big.curl' $(url big.MP4)")"
check "$work/big.curl" "$sim_big"

echo "album bench: 3. the 10,000-file list into the catalogue"
cat_out="$("$bench" catalogue "$rounds")"

row() {
  printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"
}
printf '\n| measurement (median of %d) | ours | curl | ours / curl |\n|---|---|---|---|\n' "$repeat"
row "$mid_label, wall s" "$(field wall "$ours_mid")" "$(field wall "$curl_mid")"
row "$mid_label, CPU s" "$(cpu "$ours_mid")" "$(cpu "$curl_mid")"
row "$mid_label, peak memory MB" "$(field rss "$ours_mid")" "$(field rss "$curl_mid")"
row "$big_label, wall s" "$(field wall "$ours_big")" "$(field wall "$curl_big")"
row "$big_label, CPU s" "$(cpu "$ours_big")" "$(cpu "$curl_big")"
row "$big_label, peak memory MB" "$(field rss "$ours_big")" "$(field rss "$curl_big")"
row "$big_label from 50 %, wall s" "$(field wall "$ours_res")" "$(field wall "$curl_res")"
row "$big_label from 50 %, CPU s" "$(cpu "$ours_res")" "$(cpu "$curl_res")"
row "$big_label from 50 %, peak memory MB" "$(field rss "$ours_res")" "$(field rss "$curl_res")"
printf '\n| 10,000-file list (%s bytes), ms (median of %d) | ours | bare expat | ours / expat |\n|---|---|---|---|\n' \
  "$(field bytes "$cat_out")" "$rounds"
row "parse and catalogue, main thread's CPU time" "$(field ours "$cat_out")" "$(field expat "$cat_out")"
row "answer to filled catalogue, wall (work on the client's parse thread)" "$(field wall "$cat_out")" "$(field expat "$cat_out")"
row "the list reader alone (parse and records)" "$(field parse "$cat_out")" "$(field expat "$cat_out")"
row "the catalogue taking the records alone" "$(field catalogue "$cat_out")" "$(field expat "$cat_out")"
echo "album bench: every download's bytes matched the camera's MD5"

#!/usr/bin/env bash
# Builds the libFuzzer targets (XML answers, event-socket splitter, command URL builder, camera
# file list into the album catalogue, firmware record, firmware unpacker, square feeds, the server's answers through the request path) with clang in build/fuzz and runs each for a bounded time (FUZZ_SECONDS, 20 by default).
# FUZZ_JOBS limits the build jobs, FUZZ_PARALLEL the targets running at once (one a core by default). Fails when a target finds a crash, a leak or a broken property. Called by test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-20}"
targets=(fuzz_xml_answer fuzz_event_splitter fuzz_command_url fuzz_file_catalogue fuzz_firmware_record fuzz_firmware_unpack fuzz_square_feed
         fuzz_server_answer)
# -O0: the build costs far more than the 20 s a target runs; slower runs still find what they find.
flags="-O0 -g1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DDASHCAM_FUZZ=ON -DDASHCAM_BENCH=OFF > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
start=$(date +%s)
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
echo "fuzz: built in $(( $(date +%s) - start )) s"

export DASHCAM_LOOPBACK_ONLY=1
export DASHCAM_RESOURCES="$root/resources"
export DASHCAM_HOME="$(mktemp -d)"
trap 'rm -rf "$DASHCAM_HOME"' EXIT
# Not test.sh's intercept_tls_get_addr=0: the targets load no library at run time, so every
# thread-local block they meet is one the runtime knows from the thread's start.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The targets run side by side, as many at a time as there are cores: each still gets its
# full time on a core of its own.
run_target() {
  local t="$1" name="${1#fuzz_}"
  mkdir -p "$build/corpus/$name" "$build/findings"
  # A home of its own: targets that store settings would otherwise write one file at once.
  mkdir -p "$DASHCAM_HOME/$name"
  if DASHCAM_HOME="$DASHCAM_HOME/$name" "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=70000 \
       -artifact_prefix="$build/findings/$name-" -print_final_stats=1 \
       "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" > "$build/$name.log" 2>&1; then
    echo ok > "$build/$name.result"
  else
    echo failed > "$build/$name.result"
  fi
}
parallel="${FUZZ_PARALLEL:-$(nproc)}"
for t in "${targets[@]}"; do
  rm -f "$build/${t#fuzz_}.result"
  while (( $(jobs -rp | wc -l) >= parallel )); do wait -n || true; done
  echo "fuzz: $t for ${seconds}s"
  run_target "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  if [[ "$(cat "$build/$name.result" 2>/dev/null)" != ok ]]; then
    tail -40 "$build/$name.log"
    echo "fuzz: $t found a problem (inputs in $build/findings)"
    status=1
  else
    echo "fuzz: $t"
    grep -E "stat::number_of_executed_units|cov:" "$build/$name.log" | tail -2 || true
  fi
done
exit $status

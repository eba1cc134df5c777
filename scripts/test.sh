#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
build="$root/build/asan"
mkdir -p "$root/build"
start=$(date +%s)
# Like every build, this one compiles each target's sources as one file (the top-level
# CMakeLists.txt's default): half the compile time, since every source reads the same large
# headers. File-local names must therefore be unique within a target (scripts/file-local-clashes.sh).
# The configure also writes the targets' sources for scripts/file-local-clashes.sh (CMake's file API).
mkdir -p "$build/.cmake/api/v1/query" && touch "$build/.cmake/api/v1/query/codemodel-v2"
# clang at -O0 (scripts/configure-test-build.sh says why; tsan.sh's build is gcc's).
"$root/scripts/configure-test-build.sh" "$build" -DDASHCAM_SANITIZE=ON -DDASHCAM_BENCH=ON
# The rules no compiler keeps, checked before the long build: no two file-local functions of one
# name in a target (they would overload each other in its one unity file), no function over 80
# lines outside the tests. Each script prints what breaks its rule; any output fails the run.
guard() {
  local found
  found="$("$@")"
  if [[ -n "$found" ]]; then
    echo "test: scripts/$(basename "$1") found:"
    echo "$found"
    exit 1
  fi
}
guard "$root/scripts/long-functions.sh"
guard "$root/scripts/file-local-clashes.sh" "$build"
cmake --build "$build" -j "$jobs"
echo "test: built in $(( $(date +%s) - start )) s"
# intercept_tls_get_addr=0: clang 14's runtime, as gcc 12's, can take the thread-local block of
# a library loaded at run time (Mesa's driver, say) for one of an old glibc's and read a length
# from beside it, which crashed the leak check's thread at exit now and then ("Tracer caught
# signal 11") after every test had passed.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export DASHCAM_LOOPBACK_ONLY=1
phase=$(date +%s)
cd "$build"
# Twice as many tests as cores: the end-to-end tests spend much of their time waiting on their
# simulators and sockets, and every test must pass on a machine that busy anyway.
ctest -j "$(( 2 * jobs ))" --output-on-failure --timeout 300
cd "$root"
echo "test: tests ran in $(( $(date +%s) - phase )) s"
phase=$(date +%s)
"$root/scripts/tsan.sh"
echo "test: thread sanitizer pass in $(( $(date +%s) - phase )) s"
if [[ -x "$root/scripts/fuzz.sh" ]]; then
  phase=$(date +%s)
  "$root/scripts/fuzz.sh"
  echo "test: fuzzing in $(( $(date +%s) - phase )) s"
fi
# Every benchmark once in its small mode, with the binaries of the sanitizer build above (built
# with DASHCAM_BENCH=ON): no figure is judged, but a bench that no longer runs fails the command.
phase=$(date +%s)
quick_bench() {
  local log="$build.bench-$(tr / - <<<"$1").log"
  if ! JOBS="$jobs" "$root/bench/$1" --quick "${@:2}" > "$log" 2>&1; then
    tail -40 "$log"
    echo "test: bench/$1 --quick failed (whole output in $log)"
    exit 1
  fi
}
quick_bench album/run.sh --build "$build"
quick_bench album/edit.sh --build "$build"
quick_bench media/run.sh --build "$build"
echo "test: benchmarks' quick runs in $(( $(date +%s) - phase )) s"
echo "test: finished in $(( $(date +%s) - start )) s"

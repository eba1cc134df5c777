#!/usr/bin/env bash
# Builds the threaded tests listed in tests/tsan.txt with ThreadSanitizer and runs them.
# Each line there: <test binary target> [gtest filter]. Called by test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$root/tests/tsan.txt"
targets=()
while read -r target filter; do
  [[ -z "${target:-}" || "$target" == \#* ]] && continue
  targets+=("$target")
done < "$list"
(( ${#targets[@]} )) || { echo "tsan: nothing listed"; exit 0; }
build="$root/build/tsan"
mkdir -p "$build"
# -Og, as test.sh builds.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-Og -g1" -DCMAKE_C_FLAGS="-Og -g1" \
  -DDASHCAM_TSAN=ON -DDASHCAM_BENCH=OFF -DDASHCAM_TEST_CXX_FLAGS=-O0 > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
start=$(date +%s)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
echo "tsan: built in $(( $(date +%s) - start )) s"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export DASHCAM_LOOPBACK_ONLY=1
export DASHCAM_RESOURCES="$root/resources"
status=0
while read -r target filter; do
  [[ -z "${target:-}" || "$target" == \#* ]] && continue
  echo "tsan: $target ${filter:-}"
  "$build/tests/$target" --gtest_brief=1 ${filter:+--gtest_filter="$filter"} || status=1
done < "$list"
exit $status

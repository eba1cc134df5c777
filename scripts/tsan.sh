#!/usr/bin/env bash
# Builds every target with ThreadSanitizer and gcc and runs the threaded tests listed in
# tests/tsan.txt. Each line there: <test binary target> [gtest filter]. Called by test.sh.
# The entries run side by side, two a core (TSAN_JOBS sets another count), through CTest: a line
# with a filter is one CTest test, a line without one is one test per suite of its binary, as the
# main pass runs them. CTest starts the entries that took longest last time first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$root/tests/tsan.txt"
# A binary listed whole runs every suite of its own: a filtered line for it would run twice.
whole=$(awk '!/^#/ && NF == 1 { print $1 }' "$list" | sort -u)
twice=$(awk '!/^#/ && NF > 1 { print $1 }' "$list" | sort -u | comm -12 - <(echo "$whole"))
[[ -z "$twice" ]] || { echo "tsan: listed whole and filtered too in $list: $twice"; exit 1; }
build="$root/build/tsan"
mkdir -p "$build"
# gcc, building every target, the benchmarks too, though only the listed tests run: this is the
# test command's build with the demo's compiler, as test.sh's is clang's
# (scripts/configure-test-build.sh says why this way round, and at which levels).
"$root/scripts/configure-test-build.sh" "$build" gcc -DDASHCAM_TSAN=ON -DDASHCAM_BENCH=ON
start=$(date +%s)
cmake --build "$build" -j "$(nproc)"
echo "tsan: built in $(( $(date +%s) - start )) s"
grep -q '^[^#[:space:]]' "$list" || { echo "tsan: nothing listed"; exit 0; }

# The list as a CTest file of its own, in a folder the build does not touch.
runs="$build/tsan-list"
mkdir -p "$runs"
ctest_file="$runs/CTestTestfile.cmake"
env="TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1;DASHCAM_LOOPBACK_ONLY=1;DASHCAM_RESOURCES=$root/resources"
: > "$ctest_file.new"
add_entry() {  # <name> <binary> <filter>
  printf 'add_test([==[%s]==] [==[%s]==] --gtest_brief=1 [==[--gtest_filter=%s]==])\n' "$1" "$2" "$3" >> "$ctest_file.new"
  printf 'set_tests_properties([==[%s]==] PROPERTIES ENVIRONMENT [==[%s]==] WORKING_DIRECTORY [==[%s]==] TIMEOUT 600)\n' \
    "$1" "$env" "$build/tests" >> "$ctest_file.new"
}
line=0
while read -r target filter; do
  [[ -z "${target:-}" || "$target" == \#* ]] && continue
  line=$((line + 1))
  binary="$build/tests/$target"
  if [[ -n "${filter:-}" ]]; then
    add_entry "$target:$line:$filter" "$binary" "$filter"
  else
    # A suite is a line of the listing that starts with a name ending in a dot (a typed suite
    # has a "# TypeParam" note after it); gtest_main's greeting is no suite.
    while read -r suite; do
      add_entry "$target:${suite%.}" "$binary" "${suite}*"
    done < <("$binary" --gtest_list_tests | awk '/^[^ ]/ && $1 ~ /\.$/ { print $1 }')
  fi
done < "$list"
mv "$ctest_file.new" "$ctest_file"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cd "$runs"
ctest -j "${TSAN_JOBS:-$(( 2 * $(nproc) ))}" --output-on-failure

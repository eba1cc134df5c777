#!/usr/bin/env bash
# Builds the threaded tests listed in tests/tsan.txt with ThreadSanitizer and runs them.
# Each line there: <test binary target> [gtest filter]. Called by test.sh.
# The entries run side by side, two a core (TSAN_JOBS sets another count), through CTest: a line
# with a filter is one CTest test, a line without one is one test per suite of its binary, as the
# main pass runs them. CTest starts the entries that took longest last time first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$root/tests/tsan.txt"
targets=()
while read -r target filter; do
  [[ -z "${target:-}" || "$target" == \#* ]] && continue
  targets+=("$target")
done < "$list"
(( ${#targets[@]} )) || { echo "tsan: nothing listed"; exit 0; }
# A binary listed whole runs every suite of its own: a filtered line for it would run twice.
whole=$(awk '!/^#/ && NF == 1 { print $1 }' "$list" | sort -u)
twice=$(awk '!/^#/ && NF > 1 { print $1 }' "$list" | sort -u | comm -12 - <(echo "$whole"))
[[ -z "$twice" ]] || { echo "tsan: listed whole and filtered too in $list: $twice"; exit 1; }
build="$root/build/tsan"
mkdir -p "$build"
# clang at -O0, as test.sh builds.
"$root/scripts/configure-test-build.sh" "$build" -DDASHCAM_TSAN=ON -DDASHCAM_BENCH=OFF
start=$(date +%s)
mapfile -t unique < <(printf '%s\n' "${targets[@]}" | sort -u)
cmake --build "$build" -j "$(nproc)" --target "${unique[@]}"
echo "tsan: built in $(( $(date +%s) - start )) s"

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

#!/usr/bin/env bash
# configure-test-build.sh BUILD [CMAKE OPTIONS...]: configures a sanitizer build of the test
# command (test.sh, tsan.sh) in BUILD, its log in BUILD.configure.log (printed on failure).
# clang at -O0: on 2 cores it compiles these sanitized sources in about half of gcc's time at
# -Og (gcc spends most of it optimising and instrumenting), and the tests spend their time
# waiting on their simulators and in the media and drawing libraries, which are not rebuilt.
# The demo's and the benchmarks' release builds keep the system's default compiler, so the code
# compiles with both.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
# A folder configured with another compiler starts afresh: CMake would redo its configure
# without the options given here.
grep -qs '^CMAKE_CXX_COMPILER:.*clang++$' "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O0 -g1" -DCMAKE_C_FLAGS="-O0 -g1" "$@" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }

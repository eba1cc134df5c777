#!/usr/bin/env bash
# configure-test-build.sh BUILD [clang|gcc] [CMAKE OPTIONS...]: configures a sanitizer build of
# the test command (test.sh, tsan.sh) in BUILD with that compiler (clang when not named), its
# log in BUILD.configure.log (printed on failure). A warning in our code fails the build.
# The two builds use one compiler each, so that the test command compiles every source with both.
# The CPU time of building every target, each build measured alone on a shared machine:
# - test.sh's AddressSanitizer and UBSan build with clang at -O0: 464 s, where gcc at -O0 took
#   883 s, most of it instrumenting (on 2 cores gcc at -Og had taken 714 s, clang 395 s).
# - tsan.sh's ThreadSanitizer build with gcc, the demo's and the release builds' compiler: 534 s
#   for every target (the app, the simulators, the tests, the benchmarks), where clang's build
#   of the listed tests alone took 287 s. Adding a gcc build instead would have cost more: 769 s
#   for a release build (the demo's -O3) of every target, 481 s for one at -O0.
#   Under gcc's ThreadSanitizer runtime the code runs slower than under clang's (the listed tests
#   took 308 s of CPU at -O0, 174 s with clang's build), so the code under test is built at -O1
#   (254 s; 35 s more to build) and only the tests' own sources, the heaviest to compile, at -O0.
# Otherwise -O0: the tests spend their time waiting on their simulators and in the media and
# drawing libraries, which are not rebuilt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
cc=clang cxx=clang++ level=-O0
case "${1:-}" in
  clang) shift ;;
  gcc) cc=gcc cxx=g++ level=-O1; shift ;;
esac
# A folder configured with another compiler starts afresh: CMake would redo its configure
# without the options given here.
grep -qsx "CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx" "$build/CMakeCache.txt" || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$level -g1" -DCMAKE_C_FLAGS="$level -g1" -DDASHCAM_TEST_CXX_FLAGS=-O0 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }

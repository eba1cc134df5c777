# Sourced by the bench scripts: their common options and their build. The sourcing script
# defines usage() (its --help text) and sets `root` (the source tree) first.
#   bench_options "$@"   reads --quick, --build DIR and --help; sets quick (0 or 1), repeat (3, or 1
#                        with --quick) and build: DIR, else with --quick the test build (build/asan)
#                        when it is there, else build/release (configured by bench_build)
#   bench_build LOG -j N TARGETS... [-- TOOL ARGS]   builds the targets in `build`; LOG names its log
bench_options() {
  local given=""
  repeat=3
  quick=0
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --quick) quick=1; repeat=1 ;;
      --build) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; given="$2"; shift ;;
      --help|-h) usage; exit 0 ;;
      *) echo "$(basename "$0"): unknown argument $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
  done
  if [[ -z "$given" && "$quick" == 1 && -f "$root/build/asan/build.ninja" ]]; then given="$root/build/asan"; fi
  mkdir -p "$root/build"  # the logs sit next to the build folder, before it exists
  if [[ -n "$given" ]]; then
    build="$(cd "$given" && pwd)"
    configured=1
  else
    build="$root/build/release"
    configured=0
  fi
}

bench_build() {
  local log="$build.$1.log"
  shift
  if [[ "$configured" == 0 ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDASHCAM_TESTS=OFF -DDASHCAM_BENCH=ON \
      > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  fi
  cmake --build "$build" "$@" > "$log" 2>&1 || { tail -30 "$log"; exit 1; }
}

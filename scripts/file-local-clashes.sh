#!/usr/bin/env bash
# Lists the file-local functions (static, or in an anonymous namespace) of one name defined in
# two or more sources of one target: compiled as one file (the unity build) they overload each
# other, or clash. Reads the targets' sources from a configured build's CMake file API and the
# functions with Universal Ctags (Debian: universal-ctags). GoogleTest's macros and its PrintTo
# overloads (one a parameter type, by design) are left out. scripts/test.sh runs it on its build.
# Usage: scripts/file-local-clashes.sh [BUILD_DIR]   (the test build, build/asan, by default)
set -euo pipefail
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/asan}")"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "file-local-clashes: no configured build in $build (scripts/test.sh makes build/asan)" >&2
  exit 2
fi
# The build's configure writes the target list once asked for it; a build configured before
# anyone asked is configured again, in place.
query="$build/.cmake/api/v1/query/codemodel-v2"
if [[ ! -e "$query" ]]; then
  mkdir -p "$(dirname "$query")" && touch "$query"
  cmake "$build" > /dev/null
fi
cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
reply="$build/.cmake/api/v1/reply"
index="$(ls -t "$reply"/index-*.json | head -n 1)"
codemodel="$reply/$(jq -r '.reply["codemodel-v2"].jsonFile' "$index")"
# "<target> <source>" for each C++ source of each target.
jq -r '.configurations[0].targets[].jsonFile' "$codemodel" | while read -r file; do
  jq -r '.name as $t | .sources[] | select(.path | test("\\.(cpp|cc)$")) | "\($t) \(.path)"' "$reply/$file"
done | sort -u > "$tmp/target-sources.txt"
cut -d' ' -f2 "$tmp/target-sources.txt" | sort -u | grep -v '^/' > "$tmp/sources.txt"
# "<source> <name>" for each file-local function.
ctags --output-format=json --languages=C++ --kinds-C++=f --fields=+n -L "$tmp/sources.txt" -o - |
  jq -r 'select((.name | test("^(__anon|TEST(_F|_P)?$|TYPED_TEST|PrintTo$)") | not)
                and (((.scope // "") | test("__anon[0-9a-f]+$"))
                     or (.file == true and (.scopeKind == null or .scopeKind == "namespace"))))
         | "\(.path) \(.name)"' | sort -u > "$tmp/file-local.txt"
# Join on the source, then keep a target's names seen in 2+ sources.
join -1 2 -2 1 <(sort -k2,2 "$tmp/target-sources.txt") "$tmp/file-local.txt" |
  awk '{ key = $2 " " $3; if (!(key in files)) n[key] = 0; files[key] = files[key] " " $1; n[key]++ }
       END { for (k in n) if (n[k] > 1) print k ":" files[k] }' | sort

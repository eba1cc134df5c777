#!/usr/bin/env bash
# Lists the functions over LIMIT lines (80 by default) outside tests/, longest first, as
# "<lines> <file>:<line> <name>". Reads the sources with Universal Ctags (Debian: universal-ctags);
# a lambda counts in the function that holds it.
# Usage: scripts/long-functions.sh [LIMIT] [FOLDER...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
limit="${1:-80}"
shift $(( $# > 0 ? 1 : 0 ))
cd "$root"
(( $# )) || set -- $(find . -mindepth 1 -maxdepth 1 -type d ! -name tests ! -name build ! -name '.*' -printf '%P\n' | sort)
ctags --output-format=json --languages=C++ --langmap=C++:+.h --kinds-C++=f --fields=+ne -R -o - "$@" |
  jq -r --argjson limit "$limit" '
    select(.kind == "function" and (.end != null) and (.name | startswith("__anon") | not))
    | (.end - .line + 1) as $n | select($n > $limit)
    | "\($n) \(.path):\(.line) \((if .scope then "\(.scope)::" else "" end) + .name | gsub("__anon[0-9a-f]+::"; ""))"' |
  sort -rn

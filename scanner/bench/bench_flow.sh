#!/usr/bin/env bash
# What following built SQL costs and finds, tree by tree, against a floor
# measured in the same run: tree-sitter's parse of the same files alone
# (virodu-parse-floor), the scan (virodu --jobs 1) and, when given, an
# earlier build's scan. Each is run ROUNDS times in turn (default 3) and the
# best wall time kept, so that a busy machine slows all of them alike.
# Prints per tree: source size, wall time and its ratio to the floor, peak
# memory and its ratio to the source, and what the report found (table
# references, distinct tables, wrappers, misses by kind, unparsed texts).
#   usage: scanner/bench/bench_flow.sh BUILD_DIR [BASE_HOST] TREE...
# BASE_HOST is an earlier virodu binary (a path ending in virodu).
set -euo pipefail
build=${1:?usage: bench_flow.sh BUILD_DIR [BASE_HOST] TREE...}
shift
base=""
if [[ $# -gt 0 && $1 == *virodu ]]; then base=$1; shift; fi
host="$build/scanner/cli/virodu"
floor="$build/scanner/bench/virodu-parse-floor"
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best LABEL COMMAND...: the least wall seconds and the largest peak KB over the rounds.
best() {
  local label=$1; shift
  local wall=999999 rss=0
  for ((i = 0; i < rounds; i++)); do
    /usr/bin/time -f '%e %M' -o "$work/t" "$@" >"$work/$label.out" 2>/dev/null || true
    read -r w m <"$work/t"
    wall=$(awk -v a="$w" -v b="$wall" 'BEGIN { print (a < b) ? a : b }')
    rss=$(( m > rss ? m : rss ))
  done
  echo "$wall $rss"
}

found() {
  python3 - "$1" <<'PY'
import json, sys
d = json.load(open(sys.argv[1])); s = d["summary"]; sc = d.get("scan", {})
print(f'refs {s["references"]}, tables {len(s["distinctTables"])}, wrappers {len(sc.get("wrappers", []))}, '
      f'not known {s.get("notKnownTexts", 0)}, run-time names {s.get("runTimeTableNames", 0)}, unparsed {s["unparsed"]}')
PY
}

for tree in "$@"; do
  bytes=$(find "$tree" -type f \( -name '*.java' -o -name '*.py' -o -name '*.go' \) -printf '%s\n' | awk '{ s += $1 } END { print s }')
  read -r fw _ < <(best floor "$floor" "$tree")
  read -r hw hm < <(best host "$host" --jobs 1 --quiet --format json "$tree")
  echo "$tree: $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }') of source"
  awk -v f="$fw" 'BEGIN { printf "  floor   %6.2f s\n", f }'
  awk -v w="$hw" -v f="$fw" -v m="$hm" -v b="$bytes" \
    'BEGIN { printf "  scan    %6.2f s  %.2f x floor  %4d MB  %.2f x source\n", w, w / f, m / 1024, m * 1024 / b }'
  echo "          $(found "$work/host.out")"
  if [[ -n $base ]]; then
    read -r bw bm < <(best base "$base" --jobs 1 --quiet --format json "$tree")
    awk -v w="$bw" -v f="$fw" -v m="$bm" -v b="$bytes" \
      'BEGIN { printf "  before  %6.2f s  %.2f x floor  %4d MB  %.2f x source\n", w, w / f, m / 1024, m * 1024 / b }'
    echo "          $(found "$work/base.out")"
  fi
done

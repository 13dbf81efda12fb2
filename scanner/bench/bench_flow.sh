#!/usr/bin/env bash
# What the scan costs and finds, tree by tree, against a floor measured in
# the same run: tree-sitter's parse of the same files alone on one thread
# (virodu-parse-floor; the same parse spread over JOBS threads is shown
# beside it, as the most that the cores could give), the scan (virodu) on one thread and on JOBS threads
# (default nproc) and, when given, an earlier build's two. Each is run ROUNDS
# times in turn (default 3) and the best wall time kept, so that a busy
# machine slows all of them alike. Prints per tree: source size, wall time
# and its ratio to the floor, peak memory and its ratio to the source and
# its excess over the memory goal (2 x source + 4 MB a thread + 16 MB), and
# what the report found (table references, distinct tables, wrappers, misses
# by kind, unparsed texts), and whether the reports are BASE_HOST's byte
# for byte. Exits 1 when a build's reports on one and on JOBS threads differ.
#   usage: [ROUNDS=n] [JOBS=n] scanner/bench/bench_flow.sh BUILD_DIR [BASE_HOST] TREE...
# BASE_HOST is an earlier virodu binary (a path ending in virodu).
set -euo pipefail
build=${1:?usage: bench_flow.sh BUILD_DIR [BASE_HOST] TREE...}
shift
base=""
if [[ $# -gt 0 && $1 == *virodu ]]; then base=$1; shift; fi
host="$build/scanner/cli/virodu"
floor="$build/scanner/bench/virodu-parse-floor"
rounds=${ROUNDS:-3}
jobs=${JOBS:-$(nproc)}
failed=0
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

# row LABEL WALL FLOOR KB BYTES THREADS: one scan's line.
row() {
  awk -v l="$1" -v w="$2" -v f="$3" -v m="$4" -v b="$5" -v t="$6" 'BEGIN {
    goal = 2 * b / 1048576 + 4 * t + 16
    printf "  %-10s %6.2f s  %5.3f x floor  %5d MB  %5.2f x source  %5.2f x goal\n", l, w, w / f, m / 1024, m * 1024 / b, m / 1024 / goal }'
}

# scans LABEL HOST TREE BYTES FLOOR: the host on one and on $jobs threads.
scans() {
  local label=$1 bin=$2 tree=$3 bytes=$4 fw=$5 w m
  read -r w m < <(best "$label-1" "$bin" --jobs 1 --quiet --format json "$tree")
  row "$label 1" "$w" "$fw" "$m" "$bytes" 1
  read -r w m < <(best "$label-N" "$bin" --jobs "$jobs" --quiet --format json "$tree")
  row "$label $jobs" "$w" "$fw" "$m" "$bytes" "$jobs"
  echo "             $(found "$work/$label-1.out")"
  if ! cmp -s "$work/$label-1.out" "$work/$label-N.out"; then
    echo "  FAIL: $label: the reports on 1 and $jobs threads differ"; failed=1
  fi
}

for tree in "$@"; do
  bytes=$(find "$tree" -type f \( -name '*.java' -o -name '*.py' -o -name '*.go' \) -printf '%s\n' | awk '{ s += $1 } END { print s }')
  read -r fw _ < <(best floor "$floor" "$tree")
  read -r pw _ < <(best floorN "$floor" --jobs "$jobs" "$tree")
  echo "$tree: $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }') of source; floor $fw s on one thread," \
    "$(awk -v p="$pw" -v f="$fw" 'BEGIN { printf "%.2f s (%.3f x floor)", p, p / f }') on $jobs"
  scans scan "$host" "$tree" "$bytes" "$fw"
  if [[ -n $base ]]; then
    scans before "$base" "$tree" "$bytes" "$fw"
    if cmp -s "$work/scan-1.out" "$work/before-1.out" && cmp -s "$work/scan-N.out" "$work/before-N.out"; then
      echo "  reports on 1 and $jobs threads: byte for byte the earlier build's"
    else
      echo "  reports: not the earlier build's"
    fi
  fi
done
exit $failed

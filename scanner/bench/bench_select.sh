#!/usr/bin/env bash
# What choosing the files costs: the JDK's java.base and java.sql sources
# (Debian's openjdk-17-source) copied into a git work tree under BUILD_DIR,
# with a .gitignore and a .viroduignore, walked and scanned by virodu on one
# thread with and without the rules. Each figure is the best of three wall
# times, as a ratio to the parse floor (tree-sitter alone over the same
# files) measured in the same run, so that a busy machine shifts them alike.
#   walk      --include of a name that no file has: the walk and every rule
#             but no scan (git's rules tried on each file first)
#   scan      the whole scan and run
#   usage: scanner/bench/bench_select.sh [BUILD_DIR]   (BUILD_DIR: a built tree, default build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
host="$build/scanner/cli/virodu"
floor="$build/scanner/bench/virodu-parse-floor"
runs=3

tools/setup.sh openjdk-17-source >&2
zip=/usr/lib/jvm/openjdk-17/lib/src.zip
tree="$build/bench-select-tree"
if [[ ! -f "$tree/.unpacked" ]]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  unzip -q "$zip" 'java.base/*' 'java.sql/*' -d "$tree"
  git init -q "$tree"
  # Rules of the size a real project has: a generated folder, a pattern, a negation.
  printf 'java.base/sun/nio/cs/\n*Impl.java\n!java.base/java/lang/*Impl.java\n' >"$tree/.gitignore"
  printf 'internal/\n' >"$tree/java.base/jdk/.viroduignore"
  touch "$tree/.unpacked"
fi

# best LABEL COMMAND...: the best wall time of $runs runs, in seconds, into $times[LABEL].
declare -A times
best() {
  local label=$1; shift
  local t=""
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(awk -v s="$start" -v e="$end" -v b="$t" 'BEGIN { d = e - s; print (b == "" || d < b) ? d : b }')
  done
  times[$label]=$t
}

best floor "$floor" "$tree"
best walk-no-rules "$host" --jobs 1 --quiet --no-ignore --include no-such-file "$tree"
best walk-rules "$host" --jobs 1 --quiet --exclude-tests --exclude '**/spi/' --include no-such-file "$tree"
best scan-no-rules "$host" --jobs 1 --quiet --no-ignore "$tree"
best scan-rules "$host" --jobs 1 --quiet --exclude-tests --exclude '**/spi/' "$tree"
"$host" --jobs 1 --quiet --exclude-tests --exclude '**/spi/' "$tree" 2>/dev/null | grep -E '^(Scanned|Left out)' || true

printf '%-16s %10s %10s\n' run "wall (s)" "/ floor"
for run in floor walk-no-rules walk-rules scan-no-rules scan-rules; do
  awk -v r="$run" -v w="${times[$run]}" -v f="${times[floor]}" 'BEGIN { printf "%-16s %10.3f %10.3f\n", r, w, w / f }'
done

#!/usr/bin/env bash
# The SQL reading of two builds side by side, in one run: ROUNDS rounds of
# `virodu-sql-bench speed SECONDS`, the two builds taking turns so that the
# machine's load falls on both alike, and the median of each build's
# statements per second through readSql on the dialect mix and of its time
# as a multiple of the PostgreSQL floor measured in the same round.
#   usage: scanner/bench/bench_sql_compare.sh BUILD_DIR EARLIER_BUILD_DIR [ROUNDS] [SECONDS]
set -euo pipefail
now=${1:?usage: bench_sql_compare.sh BUILD_DIR EARLIER_BUILD_DIR [ROUNDS] [SECONDS]}
earlier=${2:?usage: bench_sql_compare.sh BUILD_DIR EARLIER_BUILD_DIR [ROUNDS] [SECONDS]}
rounds=${3:-6}
seconds=${4:-2}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < rounds; i++)); do
  for build in earlier now; do
    dir=$now; [[ $build == earlier ]] && dir=$earlier
    "$dir/scanner/bench/virodu-sql-bench" speed "$seconds" | awk -v b=$build '/readSql/ {print b, $7, $10}' >>"$out"
  done
done
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for build in earlier now; do
  rate=$(awk -v b=$build '$1 == b {print $2}' "$out" | median)
  ratio=$(awk -v b=$build '$1 == b {print $3}' "$out" | median)
  printf '%-8s readSql on the dialect mix: %8.0f statements/s (median of %d), %s x the floor\n' "$build" "$rate" "$rounds" "$ratio"
done

#!/usr/bin/env bash
# Times virodu over a generated model of N statements (default 1,000,000)
# with GNU time: once with an empty function table as the baseline (model
# read, every statement and node walked, no call matched, no SQL parsed),
# then with the shipped config.xml. Prints wall time and peak memory of each
# and their ratios.
#   usage: scanner/bench/bench_host.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?usage: bench_host.sh BUILD_DIR [N]}
count=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
host="$build/scanner/cli/virodu"
module=$(ls "$build"/virOdu.so)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen_model.py" "$count" "$work/model.json"
mkdir "$work/empty"
cp "$module" "$work/empty/"
echo '<Functions/>' > "$work/empty/config.xml"

measure() {  # label, then the host's arguments
  local label=$1; shift
  /usr/bin/time -v "$host" "$@" "$work/model.json" >/dev/null 2>"$work/$label.err" || true
  local wall rss
  wall=$(grep 'Elapsed (wall clock)' "$work/$label.err" | awk '{print $NF}')
  rss=$(grep 'Maximum resident set size' "$work/$label.err" | awk '{print $NF}')
  echo "$label $wall $rss"
}
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<<"$1"; }

echo "model: $count statements, $(du -m "$work/model.json" | cut -f1) MB"
read -r _ base_wall base_rss < <(measure baseline --plugin "$work/empty/virOdu.so")
read -r _ full_wall full_rss < <(measure default)
printf '%-30s %10s %14s\n' run "wall (s)" "peak RSS (MB)"
printf '%-30s %10s %14d\n' "baseline (empty table)" "$(seconds "$base_wall")" $((base_rss / 1024))
printf '%-30s %10s %14d\n' "default config.xml" "$(seconds "$full_wall")" $((full_rss / 1024))
awk -v a="$(seconds "$full_wall")" -v b="$(seconds "$base_wall")" -v c="$full_rss" -v d="$base_rss" \
  'BEGIN { printf "ratio default/baseline: time %.2f, memory %.2f\n", a / b, c / d }'

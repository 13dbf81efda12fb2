#!/usr/bin/env bash
# The scan's benchmark on a Java tree that nobody here wrote: Debian's
# openjdk-17-source (its src.zip, unpacked under build/). Builds Release
# binaries in BUILD_DIR (default build/bench-scan) and measures with GNU time:
#   floor    virodu-parse-floor: the same files read, checked and parsed by
#            tree-sitter alone, on one thread
#   jobs 1   virodu --jobs 1 over the tree (read, link, translate, run)
#   jobs N   virodu --jobs N, N = nproc
# Prints lines/s and MB/s, each scan's ratio to the floor, the wall-time ratio
# jobs N / jobs 1, peak RSS over the source size, and checks that both scans
# give the same report byte for byte, exit without a crash and report no
# hand-back fault. Exits 1 when a check fails; the goals are printed, not enforced.
#   usage: scanner/bench/bench_scan.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench-scan}
jobs=$(nproc)

tools/setup.sh openjdk-17-source >&2
zip=/usr/lib/jvm/openjdk-17/lib/src.zip
src=build/jdk17-src
if [[ ! -f "$src/.unpacked" ]]; then
  rm -rf "$src"
  mkdir -p "$src"
  unzip -q "$zip" -d "$src"
  touch "$src/.unpacked"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVIRODU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target virodu virodu-parse-floor >/dev/null
host="$build/scanner/cli/virodu"
floor="$build/scanner/bench/virodu-parse-floor"
work="$build/bench-scan-run"
rm -rf "$work"
mkdir -p "$work"

# measure LABEL COMMAND...: runs it under GNU time; the figures go to $work/LABEL.time.
measure() {
  local label=$1; shift
  local status=0
  /usr/bin/time -v -o "$work/$label.time" "$@" >"$work/$label.out" 2>"$work/$label.err" || status=$?
  echo "$status" >"$work/$label.status"
}
wall() { grep 'Elapsed (wall clock)' "$work/$1.time" | awk '{print $NF}' |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'; }
rss_kb() { grep 'Maximum resident set size' "$work/$1.time" | awk '{print $NF}'; }

measure floor "$floor" "$src"
# The tree lies under build/, which the repository's .gitignore leaves out.
measure jobs1 "$host" --jobs 1 --no-ignore "$src"
measure jobsN "$host" --jobs "$jobs" --no-ignore "$src"

files=$(awk '$1 == "files" {print $2}' "$work/floor.out")
bytes=$(awk '$1 == "bytes" {print $2}' "$work/floor.out")
lines=$(awk '$1 == "lines" {print $2}' "$work/floor.out")
statements=$(grep -o 'into [0-9]* statements' "$work/jobs1.out" | awk '{print $2}')
echo "source: $src: $files .java files, $lines lines, $((bytes / 1048576)) MiB; $statements statements; $jobs cores"
printf '%-10s %9s %12s %8s %10s %14s %12s\n' run "wall (s)" "lines/s" "MB/s" "/ floor" "peak RSS (MB)" "RSS/source"
for run in floor jobs1 jobsN; do
  awk -v label="$run" -v w="$(wall $run)" -v f="$(wall floor)" -v l="$lines" -v b="$bytes" -v r="$(rss_kb $run)" \
    'BEGIN { printf "%-10s %9.2f %12.0f %8.1f %10.2f %14.0f %12.2f\n", label, w, l / w, b / 1e6 / w, w / f, r / 1024, r * 1024 / b }'
done
awk -v n="$(wall jobsN)" -v one="$(wall jobs1)" -v j="$jobs" \
  'BEGIN { printf "wall jobs %d / jobs 1: %.3f (1/%.1f); goals: scan/floor <= 1.5 on one thread, <= 1/6 on 15 cores, RSS <= 2x source\n", j, n / one, one / n }'

failed=0
if [[ -z $statements || $statements == 0 ]]; then echo "FAIL: the scan found no statements"; failed=1; fi
for run in jobs1 jobsN; do
  status=$(cat "$work/$run.status")
  if ((status > 1)); then echo "FAIL: $run exited with $status"; failed=1; fi
  if grep -q 'hand-back fault' "$work/$run.err"; then echo "FAIL: $run: hand-back faults"; failed=1; fi
done
if cmp -s "$work/jobs1.out" "$work/jobsN.out"; then
  echo "report: identical for --jobs 1 and --jobs $jobs ($(wc -c <"$work/jobs1.out") bytes)"
else
  echo "FAIL: the reports of --jobs 1 and --jobs $jobs differ"; failed=1
fi
echo "run status: $(cat "$work/jobs1.status"); warnings: $(grep -c ': warning: ' "$work/jobs1.err" || true); outputs in $work"
exit $failed

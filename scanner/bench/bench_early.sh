#!/usr/bin/env bash
# How soon a run that cannot succeed says so, on a tree of 5,000 real Java
# files (the first in sorted order of Debian's openjdk-17-source, unpacked
# under build/ as bench_scan.sh does): the median wall time of five runs for
# each slip that the command checks before the scan, against two figures of
# the same run: the floor, `virodu --version` (the command's start alone),
# and the whole scan of the same tree.
#   usage: scanner/bench/bench_early.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: bench_early.sh BUILD_DIR}
host="$build/scanner/cli/virodu"
files=5000
runs=5

tools/setup.sh openjdk-17-source >&2
src=build/jdk17-src
if [[ ! -f "$src/.unpacked" ]]; then
  rm -rf "$src"
  mkdir -p "$src"
  unzip -q /usr/lib/jvm/openjdk-17/lib/src.zip -d "$src"
  touch "$src/.unpacked"
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
(cd "$src" && find . -name '*.java' | LC_ALL=C sort >"$tree/.list")
# Hard links where build/ and the temporary folder share a file system.
(cd "$src" && head -n "$files" "$tree/.list" | xargs cp --parents -l -t "$tree" 2>/dev/null) ||
  (cd "$src" && head -n "$files" "$tree/.list" | xargs cp --parents -t "$tree")
rm "$tree/.list"
echo "tree: $(find "$tree" -name '*.java' | wc -l) files, $(du -sh "$tree" | cut -f1)"

# median STATUS ARGS...: the median wall seconds of $runs runs, each checked for exit status STATUS.
median() {
  local want=$1; shift
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end status=0
    start=$(date +%s.%N)
    "$host" "$@" >/dev/null 2>&1 || status=$?
    end=$(date +%s.%N)
    if [[ $status != "$want" ]]; then echo "bench_early: '$*' exited $status, not $want" >&2; exit 1; fi
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

floor=$(median 0 --version)
scan=$(median 0 --quiet "$tree")
printf '%-28s %8.3f s\n' "floor (--version)" "$floor"
printf '%-28s %8.3f s  %7.1f x floor\n' "whole scan" "$scan" "$(echo "$scan / $floor" | bc -l)"
while IFS='|' read -r label args; do
  # shellcheck disable=SC2086
  t=$(median 2 $args "$tree")
  printf '%-28s %8.3f s  %7.1f x floor  %6.4f of the scan\n' "$label" "$t" "$(echo "$t / $floor" | bc -l)" \
    "$(echo "$t / $scan" | bc -l)"
done <<LIST
bad --plugin (/etc/passwd)|--plugin /etc/passwd
unwritable --html|--html /nonexistent/page.html
unwritable --emit-model|--emit-model /nonexistent/model.json
missing --config|--config /nonexistent/config.xml
LIST

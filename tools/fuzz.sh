#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan, UBSan) and runs
# every one at once, each on one process at low priority: the plug-in's two
# over their seeds in fuzz/corpus/<target>/, the scanner's over real files
# from Debian's packages (tools/fuzz-seeds.sh, build/fuzz-seeds/<target>/).
#   tools/fuzz.sh --ci        about 60 s per target (CI); fails on any finding
#   tools/fuzz.sh [SECONDS]   the long run: SECONDS per target, default 3600
# FUZZ_TARGETS="java sql" limits a run to those targets.
# Logs, the grown corpus and any crash, leak, timeout or oracle artifact go
# to .fuzz/<run>/ (git-ignored). A finding is replayed with
#   build/fuzz/fuzz/fuzz_<target> .fuzz/<run>/<target>-artifacts/<file>
set -euo pipefail
cd "$(dirname "$0")/.."

plugin_targets=(config program)
scanner_targets=(java python go mapper sqlfile sql model configcheck)
# Targets without a dictionary of their own share one.
declare -A dictionary=([sqlfile]=sql [configcheck]=config)

seconds=3600
run="long-$(date +%Y%m%d-%H%M%S)"
if [ "${1:-}" = "--ci" ]; then
  seconds=60
  run="ci-$(date +%Y%m%d-%H%M%S)"
elif [ -n "${1:-}" ]; then
  seconds="$1"
fi
read -r -a targets <<<"${FUZZ_TARGETS:-${plugin_targets[*]} ${scanner_targets[*]}}"

# clang, and libFuzzer with the sanitizer runtimes of that clang.
tools/setup.sh clang libclang-rt-14-dev
tools/fuzz-seeds.sh >/dev/null

cmake --preset fuzz -DVIRODU_BUILD_TESTS=OFF >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

out=".fuzz/$run"
mkdir -p "$out"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/$target-corpus" "$out/$target-artifacts"
  seeds="fuzz/corpus/$target"
  [ -d "$seeds" ] || seeds="build/fuzz-seeds/$target"
  dict=()
  name="${dictionary[$target]:-$target}"
  [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
  nice -n 10 build/fuzz/fuzz/"fuzz_$target" "${dict[@]}" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$out/$target-artifacts/" \
    "$out/$target-corpus" "$seeds" >"$out/$target.log" 2>&1 &
  pids+=("$!")
done

status=0
for i in "${!pids[@]}"; do
  target="${targets[$i]}"
  if ! wait "${pids[$i]}" || [ -n "$(ls -A "$out/$target-artifacts")" ]; then
    echo "fuzz_$target: FINDING, see $out/$target.log and $out/$target-artifacts/" >&2
    tail -n 40 "$out/$target.log" >&2
    status=1
  else
    echo "fuzz_$target: $(grep -E '^#[0-9]+.*(DONE|cov:)' "$out/$target.log" | tail -n 1)"
    grep '^stat::' "$out/$target.log" | sed "s/^/  /"
  fi
done
exit "$status"

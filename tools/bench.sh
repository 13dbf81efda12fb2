#!/usr/bin/env bash
# Builds the benchmarks (Release, the bench preset) and runs them: the walk,
# the load and the lookup against their floors, then a summary of the ratios
# and of the goals that they meet. Installs what it needs first. Arguments go
# to the benchmark binary, after the defaults (a later flag wins), e.g.
#   tools/bench.sh --benchmark_filter=walk --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh libbenchmark-dev

cmake --preset bench
cmake --build --preset bench -j "$(nproc)" --target virodu_bench

echo "cores (nproc): $(nproc)"
# The machine may be shared: repetitions in random order, medians reported.
exec build/bench/bench/virodu_bench \
  --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"

#!/usr/bin/env bash
# Builds the benchmarks (Release, the bench preset) and runs them: the walk,
# the load and the lookup against their floors, then a summary of the ratios
# and of the goals that they meet. Installs what it needs first. Arguments go
# to the benchmark binary, after the defaults (a later flag wins), e.g.
#   tools/bench.sh --benchmark_filter=walk --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libbenchmark-dev
fi

cmake --preset bench
cmake --build --preset bench -j "$(nproc)" --target virodu_bench

echo "cores (nproc): $(nproc)"
# The machine may be shared: repetitions in random order, medians reported.
exec build/bench/bench/virodu_bench \
  --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  "$@"

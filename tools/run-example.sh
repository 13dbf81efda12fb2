#!/usr/bin/env bash
# The main command: installs what the build needs, builds the plug-in and the
# reference host with the default preset, and scans the bundled order service
# (examples/orders: Java sources and SQL migrations) with the shipped
# config.xml. Extra arguments go to virodu (for example --format json).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh >&2
mkdir -p build
log=build/run-example.log
if ! { cmake --preset default && cmake --build --preset default -j "$(nproc)" --target virodu; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run-example: the build failed (log above, also in $log)" >&2
  exit 2
fi
exec build/default/scanner/cli/virodu "$@" examples/orders

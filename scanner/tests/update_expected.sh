#!/usr/bin/env bash
# Regenerates the example's expected outputs in examples/orders/ from a built
# host (default: build/default): text, log, JSON, SARIF, CSV and HTML. Run it
# when the example or an output changes on purpose, and read the diff.
#   scanner/tests/update_expected.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
host=${1:-build/default}/scanner/cli/virodu
example=examples/orders
model=$example
fixtures=scanner/tests/fixtures

"$host" "$model" >"$example/expected.txt" 2>"$example/expected.log.tmp" || true
# The plug-in's own line numbers change with its code (see host_cli_test.cpp).
sed -E 's/(sql\/VORK[A-Za-z]+):[0-9]+/\1/g' "$example/expected.log.tmp" >"$example/expected-log.txt"
rm "$example/expected.log.tmp"
"$host" --format json "$model" >"$example/expected.json" 2>/dev/null || true
# The root is the checkout's own folder: a stand-in keeps the file the same everywhere.
"$host" --format sarif "$model" 2>/dev/null |
  sed "s|\"file://$PWD/$example/\"|\"file:///path/to/virOdu/$example/\"|" >"$example/expected.sarif" || true
"$host" --format csv "$model" >"$example/expected.csv" 2>/dev/null || true
"$host" --format html "$model" >"$example/expected.html" 2>/dev/null || true
# The hand-written model that the host's reader is tested with.
"$host" "$fixtures/orders-model.json" >"$fixtures/orders-model-expected.txt" 2>"$fixtures/log.tmp" || true
sed -E 's/(sql\/VORK[A-Za-z]+):[0-9]+/\1/g' "$fixtures/log.tmp" >"$fixtures/orders-model-expected-log.txt"
rm "$fixtures/log.tmp"
"$host" --format json "$fixtures/orders-model.json" >"$fixtures/orders-model-expected.json" 2>/dev/null || true
git status --short "$example" "$fixtures"

#!/usr/bin/env bash
# Builds and runs every test: the native suite, then (when its part is present)
# the Windows DLL's suite under Wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default

if [ -x tools/windows/test.sh ]; then
  tools/windows/test.sh
fi

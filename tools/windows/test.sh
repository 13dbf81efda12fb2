#!/usr/bin/env bash
# The Windows half of the README's test command. Sets the machine up, builds
# virOdu.dll and the test suite for 32-bit Windows (preset windows-x86),
# checks the DLL's format, export and imports, then runs the suite and the
# warning-box checks under Wine. Each run gets a fresh Wine prefix, made once
# before any test starts and served by one persistent wineserver, so that a
# test pays only for starting its own process. Exits nonzero on any failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS
build=build/windows-x86
wine=tools/windows/wine-run.sh

tools/windows/setup.sh
echo "windows: set-up done at $((SECONDS - started)) s"

cmake --preset windows-x86
cmake --build --preset windows-x86 -j "$(nproc)"
tools/windows/check-dll.sh "$build/virOdu.dll" "$build/tests/virodu_tests.exe" \
  "$build/tests/virodu_box_probe.exe"
echo "windows: build done at $((SECONDS - started)) s"

export WINEPREFIX="$root/$build/wineprefix"
export WINEARCH=win32
# Nothing of this run's Wine may outlive it: CI reads our output to its end.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
stop_wine
rm -rf "$WINEPREFIX"
"$wine" wineboot --init </dev/null >/dev/null 2>&1
# The relay trace, when asked for, shows MessageBoxA calls and nothing else.
"$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.MessageBoxA /f </dev/null \
  >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
# Start Wine's own services now, not inside the first test, whose output
# pipes they would otherwise hold open.
"$wine" wineboot </dev/null >/dev/null 2>&1
echo "windows: Wine prefix ready at $((SECONDS - started)) s"

ctest --preset windows-x86 --no-tests=error </dev/null
echo "windows: tests done at $((SECONDS - started)) s"
tools/windows/check-boxes.sh "$build/virOdu.dll" "$build/tests/virodu_box_probe.exe" </dev/null

echo "windows: done in $((SECONDS - started)) s"

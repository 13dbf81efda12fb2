#!/usr/bin/env bash
# Runs one Windows program under Wine: CMake's emulator for the windows-x86
# build, so CTest's test discovery and every test go through here. Wine's own
# diagnostics are switched off (VIRODU_WINEDEBUG overrides that), so that what
# a test prints is all that reaches CTest; pass or fail is the program's exit
# code. The prefix is the run's own one (see test.sh) unless WINEPREFIX says
# otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/windows-x86/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${VIRODU_WINEDEBUG:--all}"
# No Mono or Gecko installer prompts, no menu entries written into the home
# folder, and no display: a message box returns at once.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"

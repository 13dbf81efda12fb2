#!/usr/bin/env bash
# Installs the Debian packages that the native build, its tests and the
# reference host need, and any further ones named as arguments, when any is
# missing; then fetches the front ends' tree-sitter grammars (tools/grammars.sh).
# Safe to run again.
#   tools/setup.sh                  the build's own packages
#   tools/setup.sh valgrind         those and valgrind
set -euo pipefail

packages=(cmake g++ make libtinyxml2-dev libgtest-dev libgmock-dev googletest
          nlohmann-json3-dev libpg-query-dev libtree-sitter-dev python3-jsonschema "$@")
missing=()
# node and npm fetch the grammars; a machine may have them from elsewhere.
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$(dirname "$0")/grammars.sh"
